#!/usr/bin/env bash
# Vigilon at the scale of a robot team, measured with the real program and its
# event loop: vigilon in the lab's PC namespace under the X display, robot
# stand-ins (vigilon-robot) in their own namespaces, every panel open.
#
#   monitor_net.sh [--quick]   (--quick: 3 robots, short stages, a few seconds)
#
# How each figure is taken:
# - Pictures processed per robot: a stand-in streams full 24-bit pictures back
#   to back for some seconds; picture n carries its number in its first pixel.
#   When the robot's panel shows the last picture's number, every picture sent
#   has been through Vigilon's link and decoder, so pictures sent / (that time
#   - stream start) is what Vigilon processed. The panels are tiled on the
#   screen and vigilon-benchx reads that pixel straight from the X server.
# - Key latency: vigilon-benchx clicks the panel's red key through the X test
#   extension, as a user's click arrives, and the stand-in stamps the arrival
#   of the key message on the same monotonic clock; one click at a time.
# - CPU: utime + stime of the vigilon process from /proc/PID/stat.
# - Flood: one robot makes 10,000 pictures a second for 10 s (100,000 in
#   all; those the link holds back go as soon as it takes them); the panel's
#   pixel is sampled every millisecond and each number seen is compared with
#   the time the schedule made that picture: how far behind the panel is.
#   Meanwhile another robot's key latency shows whether anything starves.
# Prints each figure beside its goal; exits 0 whenever it ran.
set -euo pipefail
src=${VX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
bin=${VX_BIN:-$src/build/bin}
quick=0
[ "${1:-}" = --quick ] && quick=1
say() { echo "monitor-net: $*"; }
if [ "$(id -u)" != 0 ]; then say "needs root for the lab; skipped"; exit 0; fi
if [ -z "${DISPLAY:-}" ]; then say "needs an X display; skipped"; exit 0; fi
for t in vigilon vigilon-robot vigilon-benchx; do
  [ -x "$bin/$t" ] || { say "$bin/$t not built; skipped"; exit 0; }
done

if [ $quick = 1 ]; then
  n=3 stream_s=1 keys=20 idle_s=1 flood_s=1
else
  n=16 stream_s=5 keys=200 idle_s=15 flood_s=10
fi
flood_rate=10000

lab=$src/tests/lab/netlab
source "$src/tests/lab/vigilon_lab.sh"
work=$(mktemp -d /tmp/vigilon-bench.XXXXXX)
export NETLAB_PREFIX=vn$$
vigilon=
declare -A robot_pid
cleanup() {
  for p in "${robot_pid[@]}" $vigilon; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "$lab" down
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
die() { say "stopped: $*"; tail -n 5 "$work/vigilon.out" 2>/dev/null || true; exit 0; }
figure() { printf '%s: %s  (goal %s; yardstick %s)\n' "$1" "$2" "$3" "$4"; }

eval "$("$lab" up $n)"
ns() { echo "$NETLAB_PREFIX-r$1"; }

# ---- Vigilon and its robots
lab_vigilon "$src" "$bin" "$work" || { vigilon=$VIGILON_PID; die "no main window"; }
vigilon=$VIGILON_PID
win=$VIGILON_WIN
# At the top left: the panels go below its robot map.
xdotool windowmove --sync "$win" 0 0 || true
lab_discover $n || true
found=$(grep -c '^thread startet' "$work/vigilon.out" || true)
say "discovery: $found of $n robots"
[ "$found" -eq $n ] || die "not every robot found"
sleep 1

cpu_ticks() { awk '{print $14 + $15}' "/proc/$vigilon/stat"; }
# Vigilon's share of one core over s seconds, in per cent.
cpu_share() {
  local s=$1 t0 t1
  t0=$(cpu_ticks)
  sleep "$s"
  t1=$(cpu_ticks)
  awk "BEGIN{printf \"%.1f\", ($t1 - $t0) * 100 / $(getconf CLK_TCK) / $s}"
}

say "CPU of $n robots known, not linked, over ${idle_s} s"
figure "CPU, $n robots known, not linked" "$(cpu_share $idle_s) % of a core" "< 2 %" "1.5 % before"

# Robot i (1..n) plays a script in its namespace; the last one replaces it.
play() {
  local i=$1
  [ -n "${robot_pid[$i]:-}" ] && kill "${robot_pid[$i]}" 2>/dev/null || true
  printf '%b' "$2" > "$work/r$i.script"
  : > "$work/r$i.out"
  ip netns exec "$(ns "$i")" "$bin/vigilon-robot" --server "$LAB_SERVER" --id $((10 + i)) \
    "$work/r$i.script" > "$work/r$i.out" 2>&1 &
  robot_pid[$i]=$!
}
wait_line() {  # robot, pattern, seconds
  local k
  for k in $(seq 1 $(($3 * 10))); do grep -q "$2" "$work/r$1.out" && return 0; sleep 0.1; done
  return 1
}
quiet_all() {
  local i
  for i in "${!robot_pid[@]}"; do kill "${robot_pid[$i]}" 2>/dev/null || true; done
  robot_pid=()
  sleep 0.3
}

# ---- Every panel open: slot k's button, then the new panel window is parked
# below the main window until all are open; then they are tiled side by side
# (over the main window), none covering another, as clicks raise them.
say "opening $n panels"
slots=("181 90" "311 90" "244 199" "376 198" "51 90" "440 90" "111 198" "495 199"
       "113 56" "245 58" "376 58" "496 58" "43 230" "178 230" "310 231" "437 232")
panels=()
for k in $(seq 0 $((n - 1))); do
  read -r sx sy <<< "${slots[$k]}"
  xdotool mousemove --window "$win" "$sx" "$sy" click 1
  new=
  for _ in $(seq 1 50); do
    for w in $(xdotool search --onlyvisible --name "^KibConsole" 2>/dev/null || true); do
      [[ " ${panels[*]} " == *" $w "* ]] || new=$w
    done
    [ -n "$new" ] && break
    sleep 0.1
  done
  [ -n "$new" ] || die "slot $k opened no panel"
  panels+=("$new")
  xdotool windowmove --sync "$new" 1000 700 || true
done
for k in $(seq 0 $((n - 1))); do xdotool windowmove --sync "${panels[$k]}" $((k % 6 * 212)) $((k / 6 * 300)) || true; done
sleep 0.5
# Root position of panel k's first picture pixel and of its red key.
pix_x() { echo $(($1 % 6 * 212 + 26)); }
pix_y() { echo $(($1 / 6 * 300 + 81)); }
key_x() { echo $(($1 % 6 * 212 + 39)); }
key_y() { echo $(($1 / 6 * 300 + 251)); }

# Which robot each panel belongs to: each robot shows its number.
for i in $(seq 1 $n); do play "$i" "connect 20000\nstamp-keys\nstream 0.02 0 $((i - 1))\nprint linked\nsleep 600000\n"; done
for i in $(seq 1 $n); do wait_line "$i" linked 20 || die "robot $i did not link"; done
sleep 1
declare -A panel_of
for k in $(seq 0 $((n - 1))); do
  c=$("$bin/vigilon-benchx" pixel "$(pix_x $k)" "$(pix_y $k)")
  panel_of[$(( (c >> 20) + 1 ))]=$k
done
for i in $(seq 1 $n); do [ -n "${panel_of[$i]:-}" ] || die "no panel shows robot $i"; done
say "$n robots linked, each panel found"

say "CPU of $n idle linked robots over ${idle_s} s"
figure "CPU, $n linked idle robots" "$(cpu_share $idle_s) % of a core" "< 2 %" "32 % before (16 robots)"
quiet_all

# ---- Pictures per robot: the given robots stream; prints each one's rate.
stream_rates() {
  local i k start sent seen args=()
  for i in "$@"; do play "$i" "connect 20000\nstream $stream_s 0 $((i - 1))\nsleep 600000\n"; done
  for i in "$@"; do wait_line "$i" '^streamed' $((stream_s + 30)) || die "robot $i did not stream"; done
  for i in "$@"; do
    sent=$(awk '/^streamed/{print $2}' "$work/r$i.out")
    k=${panel_of[$i]}
    args+=("$(pix_x $k)" "$(pix_y $k)" $(( ((i - 1) << 20) + sent - 1 )))
  done
  "$bin/vigilon-benchx" wait-colours 120000 "${args[@]}" > "$work/seen"
  local j=0
  for i in "$@"; do
    start=$(awk '/^stream start/{print $3}' "$work/r$i.out")
    sent=$(awk '/^streamed/{print $2}' "$work/r$i.out")
    seen=$(awk -v j=$j '$1 == j {print $2}' "$work/seen")
    if [ "$seen" -lt 0 ]; then echo 0; else awk "BEGIN{printf \"%.0f\n\", $sent * 1e6 / ($seen - $start)}"; fi
    j=$((j + 1))
  done
  quiet_all
}

say "1 robot streams 24-bit pictures for ${stream_s} s, $n panels open"
figure "pictures processed, 1 robot streaming" "$(stream_rates 1) /s" ">= 1000 /s per robot" \
  "422-443 /s per robot with 16 streaming, before"
say "$n robots stream 24-bit pictures for ${stream_s} s, $n panels open"
rates=$(stream_rates $(seq 1 $n) | sort -n)
figure "pictures processed per robot, $n streaming" \
  "min $(head -n 1 <<< "$rates") median $(sed -n "$(( (n + 1) / 2 ))p" <<< "$rates") max $(tail -n 1 <<< "$rates") /s" \
  "min >= 1000 /s per robot" "422-443 /s before (16 robots)"

# ---- Key latency, click to the robot
keys_of() {  # robot
  local k=${panel_of[$1]}
  "$bin/vigilon-benchx" keys "$(key_x $k)" "$(key_y $k)" $keys 10 "$work/r$1.out"
}
latency_text() { awk '{printf "median %.2f ms, p99 %.2f ms, max %.2f ms (%d clicks, %d lost)", $4 / 1000, $6 / 1000, $8 / 1000, $2, $10}'; }

say "key latency of robot 1 while $((n - 1)) others stream"
play 1 "connect 20000\nstamp-keys\nprint linked\nsleep 600000\n"
for i in $(seq 2 $n); do play "$i" "connect 20000\nstream 600 0 $((i - 1))\n"; done
wait_line 1 linked 20 || die "robot 1 did not link"
sleep 1
figure "key latency, $((n - 1)) others streaming" "$(keys_of 1 | latency_text)" \
  "median < 1 ms, p99 < 5 ms" "median 5.1 ms, p99 21 ms before"
quiet_all

say "key latency of robot 1 while it streams itself"
play 1 "connect 20000\nstamp-keys\nstream 600 0 0\n"
sleep 1.5
figure "key latency, own robot streaming" "$(keys_of 1 | latency_text)" "p99 < 10 ms" \
  "median 11 ms, p99 62 ms before"
quiet_all

# ---- Flood: 10,000 pictures a second from one robot
say "robot 1 sends $flood_rate pictures/s for ${flood_s} s"
other=$(( n >= 2 ? 2 : 1 ))
[ $other != 1 ] && play $other "connect 20000\nstamp-keys\nprint linked\nsleep 600000\n"
play 1 "connect 20000\nstream $flood_s $flood_rate 0\nsleep 600000\n"
wait_line 1 '^stream start' 20 || die "robot 1 did not stream"
k=${panel_of[1]}
"$bin/vigilon-benchx" watch $(( (flood_s + 300) * 1000 )) "$(pix_x $k)" "$(pix_y $k)" \
  > "$work/watch" &
watcher=$!
flood_keys=
if [ $other != 1 ]; then
  sleep 1
  flood_keys=$(keys_of $other | latency_text)
fi
wait_line 1 '^streamed' $((flood_s + 150)) || true
start=$(awk '/^stream start/{print $3}' "$work/r1.out")
sent=$(awk '/^streamed/{print $2}' "$work/r1.out")
# Until the last picture is shown (or two minutes pass).
"$bin/vigilon-benchx" wait-colours 120000 "$(pix_x $k)" "$(pix_y $k)" $(( ${sent:-1} - 1 )) > /dev/null
kill $watcher 2>/dev/null || true
wait $watcher 2>/dev/null || true
read -r behind last_t last_n < <(awk -v s="$start" -v r=$flood_rate '
  $2 >= 0 && $2 < 1048576 { lag = $1 - (s + $2 * 1e6 / r); if (lag > m) m = lag; t = $1; n = $2 }
  END { printf "%.2f %.0f %.0f\n", m / 1e6, t, n }' "$work/watch")
figure "flood, panel behind the robot at most" "$behind s" "<= 0.5 s" "23 s before"
# A monitor that keeps up shows the pictures about as fast as the robot's
# schedule sends them; one that falls behind holds the robot back or shows the
# last picture late, and misses the goal.
sent_rate=$(( ${sent:-$((flood_rate * flood_s))} / flood_s ))
figure "flood, pictures processed" \
  "$(awk "BEGIN{printf \"%.0f\", ($last_n + 1) * 1e6 / ($last_t - $start)}") /s, the last of ${sent:-?} shown $(awk "BEGIN{printf \"%.1f\", ($last_t - $start) / 1e6}") s after the start" \
  "at least $((sent_rate * 95 / 100)) /s, 95 % of the $sent_rate /s sent" "~3,500 /s before"
[ -n "$flood_keys" ] && figure "flood, key latency of another robot" "$flood_keys" "p99 < 5 ms" "none before"
quiet_all
say "done"
