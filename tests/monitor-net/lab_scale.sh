#!/usr/bin/env bash
# Vigilon with a whole robot team in the lab: 16 robots whose address caches
# are cold, one of them answering echo requests 150 ms late, are all found by
# one Refresh; a second Refresh while two linked robots ignore echo requests
# keeps every link; a robot that is really gone (link down, no answer) is
# removed by a Refresh and its vehicle leaves the field view.
#   lab_scale.sh [OUTDIR]   (OUTDIR keeps the screenshots)
set -euo pipefail
: "${VX_BIN:?}" "${VX_SOURCE_DIR:?}"
lab=$VX_SOURCE_DIR/tests/lab/netlab
source "$VX_SOURCE_DIR/tests/lab/vigilon_lab.sh"
work=$(mktemp -d /tmp/vigilon-lab-scale.XXXXXX)
out=${1:-$work/shots}
mkdir -p "$out"
export NETLAB_PREFIX=vs$$
robots=16
late=8   # answers 150 ms late
quiet=(3 4)  # ignore echo requests during the second Refresh
gone=12  # really gone before the third
pids=()
standin=()
trap 'lab_cleanup "${standin[@]}"' EXIT
trap 'exit 1' INT TERM
count() { grep -c "$1" "$2" || true; }

eval "$("$lab" up $robots)"
ns() { echo "$NETLAB_PREFIX-r$1"; }

# Robot $late keeps its kernel quiet; a stand-in answers for it, late.
"$lab" mute $late
printf 'answer-echo 150\nsleep 600000\n' > "$work/late.script"
ip netns exec "$(ns $late)" "$VX_BIN/vigilon-robot" "$work/late.script" > "$work/late.out" 2>&1 &
pids+=($!)
ip -n "$LAB_PC_NS" neigh flush all
for i in $(seq 1 $robots); do ip -n "$(ns "$i")" neigh flush all; done

lab_vigilon "$VX_SOURCE_DIR" "$VX_BIN" "$work" || lab_fail "no main window"
pids+=("$VIGILON_PID")
win=$VIGILON_WIN
sleep 0.5

# One Refresh (Ctrl+R) and its end: the last attempt's line, then the
# removal and addition lines, which follow within the same GUI pass.
refresh() {
  local before i
  before=$(count 'retry:0' "$work/vigilon.out")
  for i in 1 2 3 4 5; do
    xdotool windowfocus --sync "$win" key ctrl+r
    for _ in $(seq 1 20); do
      [ "$(count 'retry:0' "$work/vigilon.out")" -gt "$before" ] && break 2
      sleep 0.1
    done
  done
  [ "$(count 'retry:0' "$work/vigilon.out")" -gt "$before" ] || lab_fail "Ctrl+R started no discovery"
  # The attempts end with the last one's pause, or a time-out.
  for i in $(seq 1 150); do
    [ "$(count 'retry:15' "$work/vigilon.out")" -gt "$before" ] && break
    sleep 0.1
  done
  sleep 1
}

# The field view of the main window, as a picture file.
view_shot() { import -window "$win" -crop 595x350+177+280 +repage "$out/$1.png"; }
# Pixels that differ between two pictures.
differ() { compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 | cut -d' ' -f1 || true; }

# ---- 1. All 16 found, the late one too.
view_shot empty
refresh
made=$(count '^thread startet' "$work/vigilon.out")
[ "$made" -eq $robots ] || lab_fail "first Refresh made $made robots, $robots expected (robot $late answers 150 ms late)"
echo "ok: one Refresh found all $robots robots, robot $late answering 150 ms late"

# ---- 2. Every robot links and reports a pose of its own along the field.
for i in $(seq 1 $robots); do
  x=$(awk "BEGIN{print ($i - 8.5) * 0.8}")
  cat > "$work/r$i.script" <<SCRIPT
connect 20000
pose $x 0.5 1.57
print linked
expect-closed 600000
print closed
sleep 600000
SCRIPT
  ip netns exec "$(ns "$i")" "$VX_BIN/vigilon-robot" --server "$LAB_SERVER" --id $((10 + i)) \
    "$work/r$i.script" > "$work/r$i.out" 2>&1 &
  standin[$i]=$!
done
for i in $(seq 1 $robots); do
  for _ in $(seq 1 200); do grep -q linked "$work/r$i.out" && break; sleep 0.1; done
  grep -q linked "$work/r$i.out" || lab_fail "robot $i did not link"
done
echo "ok: all $robots robots linked"

# ---- 3. A second Refresh while two linked robots ignore echo requests.
for q in "${quiet[@]}"; do "$lab" mute "$q"; done
old_before=$(count '^found old' "$work/vigilon.out")
refresh
removed=$(( $(count '^found old' "$work/vigilon.out") - old_before ))
dropped=0
for i in $(seq 1 $robots); do grep -q '^closed' "$work/r$i.out" && dropped=$((dropped + 1)); done
for q in "${quiet[@]}"; do "$lab" unmute "$q"; done
[ "$removed" -eq 0 ] && [ "$dropped" -eq 0 ] \
  || lab_fail "a Refresh that missed ${#quiet[@]} linked robots removed $removed and dropped $dropped links"
echo "ok: a Refresh that missed ${#quiet[@]} linked robots kept all $robots links"

# ---- 4. A robot really gone leaves the map and the field view.
# Its vehicle's pixels: the view with it at its own place, and with it moved
# onto its neighbour's place.
x=$(awk "BEGIN{print ($gone - 1 - 8.5) * 0.8}")
back=$(awk "BEGIN{print ($gone - 8.5) * 0.8}")
for pose in "$x" "$back"; do
  printf 'connect 20000\npose %s 0.5 1.57\nprint moved\nsleep 600000\n' "$pose" > "$work/move.script"
  kill "${standin[$gone]}" 2>/dev/null || true
  ip netns exec "$(ns $gone)" "$VX_BIN/vigilon-robot" --server "$LAB_SERVER" --id $((10 + gone)) \
    "$work/move.script" > "$work/move.out" 2>&1 &
  standin[$gone]=$!
  # As long as the stand-in keeps trying to connect: a loaded machine is slow.
  for _ in $(seq 1 200); do grep -q moved "$work/move.out" && break; sleep 0.1; done
  grep -q moved "$work/move.out" || lab_fail "robot $gone did not relink"
  sleep 1
  if [ "$pose" = "$x" ]; then view_shot without; else view_shot with; fi
done
vehicle=$(differ with without)
[ "$vehicle" -gt 50 ] || lab_fail "robot $gone's vehicle not found in the field view ($vehicle pixels)"

kill "${standin[$gone]}" 2>/dev/null || true
standin[$gone]=
"$lab" mute $gone
old_before=$(count '^found old' "$work/vigilon.out")
refresh
removed=$(( $(count '^found old' "$work/vigilon.out") - old_before ))
[ "$removed" -eq 1 ] || lab_fail "robot $gone gone: $removed robots removed, 1 expected"
echo "ok: robot $gone, gone, was removed by the Refresh"
sleep 0.5
view_shot after
left=$(differ after without)
[ "$left" -le $((vehicle / 10)) ] \
  || lab_fail "the field view still shows robot $gone's vehicle ($left of $vehicle pixels as before)"
echo "ok: the field view no longer shows its vehicle ($left of $vehicle pixels differ)"
echo "PASS"
