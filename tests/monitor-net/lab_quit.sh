#!/usr/bin/env bash
# Quitting while robots stream: Vigilon in the lab with 8 robots sending
# 100 pictures a second each, each way out (Escape, Ctrl+Q, File > Exit, a window
# manager's close request) ends it within a second with exit code 0. In a
# ThreadSanitizer build (VX_SANITIZE=thread) the sanitizer reports nothing.
set -euo pipefail
: "${VX_BIN:?}" "${VX_BUILD_DIR:?}" "${VX_SOURCE_DIR:?}"
lab=$VX_SOURCE_DIR/tests/lab/netlab
source "$VX_SOURCE_DIR/tests/lab/vigilon_lab.sh"
WM_DELETE=$VX_BUILD_DIR/tests/wm_delete
work=$(mktemp -d /tmp/vigilon-lab-quit.XXXXXX)
export NETLAB_PREFIX=vq$$
robots=8
pids=()
trap lab_cleanup EXIT
trap 'exit 1' INT TERM
count() { grep -c "$1" "$2" || true; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# A way out must end Vigilon within this many milliseconds of its last step.
bound=1000
if [ "${VX_SANITIZE:-}" = thread ]; then
  # Reports go to files of their own and do not stop the program, so that
  # every report of a run is seen. At exit the sanitizer pauses (1 s unless
  # told otherwise) for the threads to show races with the exit handlers:
  # that pause is the sanitizer's, not Vigilon's.
  exit_pause=1000
  export TSAN_OPTIONS="log_path=$work/tsan halt_on_error=0 exitcode=0 atexit_sleep_ms=$exit_pause"
  bound=$((bound + exit_pause))
fi

eval "$("$lab" up $robots)"
for i in $(seq 1 $robots); do
  printf 'connect 30000\nprint linked\nstream 600 100 %d\n' "$i" > "$work/r$i.script"
done

# Vigilon with every robot linked and streaming; the way out is taken once
# each robot has been heard streaming.
run_with_streaming_robots() {
  local i
  lab_vigilon "$VX_SOURCE_DIR" "$VX_BIN" "$work" || lab_fail "no main window"
  pids+=("$VIGILON_PID")
  win=$VIGILON_WIN
  lab_discover $robots || lab_fail "$robots robots expected"
  for i in $(seq 1 $robots); do
    ip netns exec "$NETLAB_PREFIX-r$i" "$VX_BIN/vigilon-robot" --server "$LAB_SERVER" --id $((10 + i)) \
      "$work/r$i.script" > "$work/r$i.out" 2>&1 &
    pids+=($!)
  done
  for i in $(seq 1 $robots); do
    for _ in $(seq 1 200); do grep -q '^stream start' "$work/r$i.out" && break; sleep 0.1; done
    grep -q '^stream start' "$work/r$i.out" || lab_fail "robot $i did not stream"
  done
  # The GUI thread answers a click on Pause, and another, before the way out is
  # taken: the time measured is the quit's alone (under the sanitizer the
  # field view's first drawing keeps the GUI thread busy for seconds).
  gui_answers Pause
  gui_answers "keine Pause"
}

# Clicks Pause and waits until the GUI thread prints the line $1 (looked for
# in what was printed after the click only: the output grows fast).
gui_answers() {
  local from
  from=$(stat -c %s "$work/vigilon.out")
  xdotool mousemove --window "$win" 850 48 click 1  # --sync waits long when the pointer is there already
  for _ in $(seq 1 600); do
    tail -c +$((from + 1)) "$work/vigilon.out" | grep -qx "$1" && return 0
    sleep 0.1
  done
  lab_fail "the GUI thread did not answer a click on Pause within a minute"
}

# The ways out: a preparation, then the step that ends Vigilon.
escape() { xdotool key Escape; }
ctrl_q() { xdotool key ctrl+q; }
open_file_menu() { xdotool mousemove --sync --window "$win" 22 12 click 1; sleep 0.3; }
click_exit() { xdotool mousemove --sync --window "$win" 30 38 click 1; }
close_request() { "$WM_DELETE" "$win"; }

# Takes a way out ($2, then $3) and checks that Vigilon ends within a second
# of its last step, with exit code 0.
quit_with() {
  local what=$1 prepare=$2 step=$3 start took code
  run_with_streaming_robots
  xdotool windowfocus --sync "$win"
  "$prepare"
  start=$(now_ms)
  "$step"
  while kill -0 "$VIGILON_PID" 2>/dev/null && [ $(( $(now_ms) - start )) -lt 5000 ]; do sleep 0.02; done
  took=$(( $(now_ms) - start ))
  kill -0 "$VIGILON_PID" 2>/dev/null && lab_fail "$what: vigilon still runs after 5 s"
  code=0
  wait "$VIGILON_PID" || code=$?
  [ "$code" = 0 ] || lab_fail "$what: exit code $code"
  [ "$took" -lt "$bound" ] || lab_fail "$what took $took ms (at most $bound)"
  if ls "$work"/tsan.* >/dev/null 2>&1; then
    cat "$work"/tsan.*
    lab_fail "$what: the thread sanitizer reported the above"
  fi
  echo "ok: $what with $robots robots streaming ends vigilon in $took ms, exit code 0"
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
}

quit_with Escape : escape
quit_with Ctrl+Q : ctrl_q
quit_with "File > Exit" open_file_menu click_exit
quit_with "a close request" : close_request

[ "${VX_SANITIZE:-}" = thread ] && echo "ok: the thread sanitizer reported nothing"
echo PASS
