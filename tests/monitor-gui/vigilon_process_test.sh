#!/usr/bin/env bash
# Vigilon as a process on the test display: every way out ends it with exit
# code 0, command-line arguments change nothing, the About window opens with
# Info and closes with OK, and a fresh start has no network socket.
set -euo pipefail
: "${VX_BIN:?}" "${VX_BUILD_DIR:?}"
WM_DELETE=$VX_BUILD_DIR/tests/wm_delete
TITLE='^Vigilon for Mobile Robot Network$'
work=$(mktemp -d)
pid=
xvfb=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid"; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: tests running in parallel on a shared one would click
# into each other's windows. The server picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for i in $(seq 1 100); do
  grep -q '^[0-9]' "$work/display" 2>/dev/null && break
  sleep 0.1
done
export DISPLAY=:$(head -n 1 "$work/display")
[ "$DISPLAY" != ":" ] || { echo "FAIL: no private Xvfb" >&2; exit 1; }

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/out" ] && { echo "--- vigilon output:" >&2; tail -n 20 "$work/out" >&2; }
  exit 1
}

# Waits until a visible window matching the title exists; prints its id.
find_window() {
  local name=$1 i id
  for i in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

window_gone() {
  local name=$1 i
  for i in $(seq 1 50); do
    [ -z "$(xdotool search --onlyvisible --name "$name" 2>/dev/null || true)" ] && return 0
    sleep 0.1
  done
  return 1
}

start() {
  (cd "$VX_BIN" && exec ./vigilon "$@") >"$work/out" 2>&1 &
  pid=$!
  win=$(find_window "$TITLE") || fail "no main window"
  sleep 0.3
}

# Waits for the process to end; its exit code must be 0.
expect_exit0() {
  local what=$1 i code
  for i in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "$what: vigilon still runs"
  code=0
  wait "$pid" || code=$?
  pid=
  [ "$code" = 0 ] || fail "$what: exit code $code"
  echo "ok: $what ends vigilon with exit code 0"
}

# Pointer over the robot map, where key presses reach the main window.
point_at_map() { xdotool mousemove --sync --window "$win" 300 150; }

# --- Escape; before it, the fresh start's sockets
start
if ss -ntuwap 2>/dev/null | grep -q "pid=$pid,"; then
  ss -ntuwap | grep "pid=$pid," >&2
  fail "a fresh start holds a network socket"
fi
echo "ok: no network socket after start"
point_at_map
xdotool key Escape
expect_exit0 "Escape"

# --- Ctrl+Q
start
point_at_map
xdotool key ctrl+q
expect_exit0 "Ctrl+Q"

# --- File > Exit, with the mouse
start
xdotool mousemove --sync --window "$win" 22 12 click 1
sleep 0.4
xdotool mousemove --sync --window "$win" 30 38 click 1
expect_exit0 "File > Exit"

# --- a window manager's close request
start
"$WM_DELETE" "$win"
expect_exit0 "window-manager close"

# --- arguments change nothing: title, size and place stay
start -geometry 300x200+400+300 -title Other -iconic --bogus extra
geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry" | grep -q "Geometry: 1012x660" || fail "arguments changed the size: $geometry"
x=$(echo "$geometry" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\1/p')
y=$(echo "$geometry" | sed -n 's/.*Position: \([0-9-]*\),\([0-9-]*\).*/\2/p')
[ "$x" -le 4 ] && [ "$y" -le 30 ] || fail "arguments moved the window: $geometry"
echo "ok: arguments change nothing"

# --- About: Info opens it, OK closes it, Info again, Escape hides only it
xdotool mousemove --sync --window "$win" 137 12 click 1
about=$(find_window '^About Vigilon$') || fail "Info opened no About window"
xdotool mousemove --sync --window "$about" 150 167 click 1
window_gone '^About Vigilon$' || fail "OK did not close the About window"
xdotool mousemove --sync --window "$win" 137 12 click 1
about=$(find_window '^About Vigilon$') || fail "Info did not open the About window again"
xdotool mousemove --sync --window "$about" 40 40
xdotool key Escape
window_gone '^About Vigilon$' || fail "Escape did not close the About window"
xdotool mousemove --sync --window "$win" 137 12 click 1
about=$(find_window '^About Vigilon$') || fail "Info did not open the About window a third time"
"$WM_DELETE" "$about"
window_gone '^About Vigilon$' || fail "a close request did not close the About window"
kill -0 "$pid" 2>/dev/null || fail "closing the About window ended vigilon"
find_window "$TITLE" >/dev/null || fail "the main window went with the About window"
echo "ok: About opens with Info, closes with OK, Escape and a close request"
point_at_map
xdotool key ctrl+q
expect_exit0 "Ctrl+Q after About"
