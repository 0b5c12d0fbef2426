#!/usr/bin/env bash
# The whole monitor in the lab: Vigilon under the display in the PC's
# namespace, Ctrl+R discovers three robots, robot stand-ins connect from their
# own namespaces and draw, slot 0's button opens its panel, a click on the red
# key reaches that robot, and a screenshot shows what it drew; the trace lines
# on Vigilon's standard output stand on lines of their own. Then a peer at
# that robot's address trickles a message (a header promising 60000 bytes,
# then a byte every 2 s); the robot, connecting again 3 s later, gets its key
# within a few seconds.
#   lab_e2e.sh [OUTDIR]   (OUTDIR keeps the screenshots; the demo uses it.
#                          Without it they are kept only when a check fails.)
set -euo pipefail
lab=$VX_SOURCE_DIR/tests/lab/netlab
source "$VX_SOURCE_DIR/tests/lab/vigilon_lab.sh"
out=${1:-$(mktemp -d /tmp/vigilon-lab-e2e.XXXXXX)}
mkdir -p "$out"
work=$(mktemp -d /tmp/vigilon-lab-run.XXXXXX)
export NETLAB_PREFIX=ve$$
pids=()
trap lab_cleanup EXIT
trap 'exit 1' INT TERM

eval "$("$lab" up 3)"

# Vigilon, in its own namespace, in a work folder with the field picture;
# messagelog.txt lands there too.
lab_vigilon "$VX_SOURCE_DIR" "$VX_BIN" "$work" || lab_fail "no main window"
pids+=("$VIGILON_PID")
win=$VIGILON_WIN

# Ctrl+R finds the three robots.
lab_discover 3 || lab_fail "three robots expected"
for i in $(seq 1 100); do
  grep -q '^retry:15' "$work/vigilon.out" && break
  sleep 0.1
done
echo "discovery of 3 robots, 16 attempts: about $(awk "BEGIN{printf \"%.2f\", $(date +%s.%N) - $LAB_DISCOVERY_START}") s"

# Each robot draws: a picture, a grey block of its own, its address. Robots
# are named as Vigilon names them: by address, and on the panel by the
# address's last byte in hex ("Zentor: D" for 10.213.0.13). First comes a
# message of a type Vigilon does not know, which it only reports.
greys=(00 30 60 90)
addr=("" $("$lab" addr 1) $("$lab" addr 2) $("$lab" addr 3))
for i in 1 2 3; do
  cat > "$work/robot$i.script" <<SCRIPT
connect 10000
msg 5 00
msg 1 00
picture 0 $i
msg 1 02 28 20 4F 3B ${greys[$i]}
text 0 0 ${addr[$i]}
pose $(( (i - 2) * 4 )) 0.5 1.57
print drawn
expect-key 01 30000
SCRIPT
  ip netns exec "$NETLAB_PREFIX-r$i" "$VX_BIN/vigilon-robot" --server "$LAB_SERVER" --id $((10 + i)) \
    "$work/robot$i.script" > "$work/robot$i.out" 2>&1 &
  pids+=($!)
done
for i in 1 2 3; do
  for t in $(seq 1 100); do grep -q drawn "$work/robot$i.out" && break; sleep 0.1; done
  grep -q drawn "$work/robot$i.out" || lab_fail "the robot at ${addr[$i]} did not draw"
done
sleep 0.5
import -window "$win" "$out/vigilon-main.png"

# Slot 0's button opens its panel.
xdotool mousemove --window "$win" 181 90 click 1
panel=$(timeout 10 xdotool search --sync --onlyvisible --name "^KibConsole" | head -n 1) \
  || lab_fail "slot 0's panel did not open"
sleep 0.5
import -window "$panel" "$out/vigilon-panel-slot0.png"

# Its red key reaches one robot, and only that one.
xdotool mousemove --window "$panel" 39 251 click 1
got=
for t in $(seq 1 100); do
  for i in 1 2 3; do grep -q "key 01" "$work/robot$i.out" && got=$i; done
  [ -n "$got" ] && break
  sleep 0.1
done
[ -n "$got" ] || lab_fail "no robot received the key"
for i in 1 2 3; do
  [ "$i" = "$got" ] && continue
  grep -q "key " "$work/robot$i.out" && lab_fail "the robot at ${addr[$i]} received a key too"
done
printf 'slot 0 holds the robot at %s (its panel shows "Zentor: %X"); the red key clicked on that panel reached it: C6 01 07 00 00 02 0A 01\n' \
  "${addr[$got]}" $((10 + got))

# The panel shows what that robot drew: its grey block.
pixel=$(convert "$out/vigilon-panel-slot0.png" -format '%[hex:p{150,175}]' info: | cut -c1-6)
want=$(printf '%s%s%s' "${greys[$got]}" "${greys[$got]}" "${greys[$got]}")
[ "${pixel^^}" = "$want" ] || lab_fail "panel pixel $pixel, the robot at ${addr[$got]} drew $want"
echo "slot 0's panel shows what the robot at ${addr[$got]} drew: its grey block (pixel $pixel)"
grep -q "codevwpos" "$work/messagelog.txt" || lab_fail "no position report logged"
echo "position reports logged in messagelog.txt"

# Standard output: each of these trace lines is there and ends where its
# pattern does, with the next output on a line of its own.
for line in 'retry:[0-9]+' 'received bytes: [0-9]+' 'msgtype error'; do
  grep -Eq "$line" "$work/vigilon.out" || lab_fail "no trace line '$line'"
  runs_on=$(grep -E "$line" "$work/vigilon.out" | grep -Evx "$line" | head -n 1 || true)
  [ -z "$runs_on" ] || lab_fail "the trace line '$line' runs on: $runs_on"
done
echo "the trace lines retry, received bytes and msgtype error end with their newlines"

# A peer at the address of slot 0's robot trickles a message; the robot
# connects again 3 s later, and the red key is clicked until it arrives.
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
ns=$NETLAB_PREFIX-r$got
printf 'connect 10000\nsend C6 01 00 %02X EA 60\nprint trickling\npieces 1 2000\nrepeat 40 00\n' \
  $((10 + got)) > "$work/trickle.script"
ip netns exec "$ns" "$VX_BIN/vigilon-robot" --server "$LAB_SERVER" "$work/trickle.script" \
  > "$work/trickle.out" 2>&1 &
pids+=($!)
for t in $(seq 1 100); do grep -q trickling "$work/trickle.out" && break; sleep 0.1; done
grep -q trickling "$work/trickle.out" || lab_fail "the trickling peer did not connect"
sleep 3
printf 'connect 10000\nprint connected\nexpect-key 01 60000\n' > "$work/again.script"
ip netns exec "$ns" "$VX_BIN/vigilon-robot" --server "$LAB_SERVER" --id $((10 + got)) \
  "$work/again.script" > "$work/again.out" 2>&1 &
pids+=($!)
for t in $(seq 1 100); do grep -q connected "$work/again.out" && break; sleep 0.1; done
grep -q connected "$work/again.out" || lab_fail "the robot did not connect again"
start=$(now_ms)
while ! grep -q "key 01" "$work/again.out" && [ $(( $(now_ms) - start )) -lt 10000 ]; do
  xdotool mousemove --window "$panel" 39 251 click 1
  sleep 0.5
done
took=$(( $(now_ms) - start ))
grep -q "key 01" "$work/again.out" || lab_fail "no key reached the robot within 10 s of its new connection"
[ "$took" -lt 5000 ] || lab_fail "the robot's key came $took ms after its new connection"
echo "a peer trickling a message from ${addr[$got]} kept it out for $took ms only: its key arrived"
echo "every check held"
[ -n "${1:-}" ] || rm -rf "$out"
