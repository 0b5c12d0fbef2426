# Sourced by the lab tests and the monitor benchmark after `eval "$(netlab up N)"`.
#
#   lab_vigilon SRC BIN WORK
# starts BIN/vigilon in the lab's PC namespace with the lab's addresses, in the
# folder WORK with a copy of the field picture (messagelog.txt lands there
# too), its output in WORK/vigilon.out; sets VIGILON_PID and VIGILON_WIN (its
# main window). Returns 1 when no main window appears within 10 s.
lab_vigilon() {
  local src=$1 bin=$2 work=$3
  cp -r "$src/monitor/Data" "$work/"
  (cd "$work" && exec ip netns exec "$LAB_PC_NS" env VIGILON_SERVER_ADDRESS="$LAB_SERVER" \
    VIGILON_BROADCAST_ADDRESS="$LAB_BROADCAST" "$bin/vigilon" > "$work/vigilon.out" 2>&1) &
  VIGILON_PID=$!
  VIGILON_WIN=$(timeout 10 xdotool search --sync --name "^Vigilon for Mobile Robot Network$" | head -n 1 || true)
  [ -n "$VIGILON_WIN" ]
}

#   lab_discover N
# presses Ctrl+R in the main window until a discovery starts (a key before the
# window is mapped is lost), then waits up to 30 s for it to make N robots.
# Sets LAB_DISCOVERY_START to the time of the key that started it (date
# +%s.%N). Returns 1 unless exactly N robots were made.
lab_discover() {
  local n=$1 made _i _j
  sleep 0.3
  for _i in 1 2 3 4 5; do
    LAB_DISCOVERY_START=$(date +%s.%N)
    xdotool windowfocus --sync "$VIGILON_WIN" key ctrl+r
    for _j in $(seq 1 30); do
      grep -q '^retry:0' "$work/vigilon.out" && break 2
      sleep 0.1
    done
  done
  for _i in $(seq 1 300); do
    made=$(grep -c '^thread startet' "$work/vigilon.out" || true)
    [ "$made" -ge "$n" ] && break
    sleep 0.1
  done
  [ "$made" -eq "$n" ]
}

# The lab tests' common ending, for `trap lab_cleanup EXIT`: ends every
# process in the caller's array pids (and those given), removes the lab's
# namespaces and the caller's folder work.
lab_cleanup() {
  local p
  for p in "${pids[@]}" "$@"; do
    [ -n "$p" ] && kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  "$VX_SOURCE_DIR/tests/lab/netlab" down
  rm -rf "$work"
}

# A failed check: says what failed, shows the end of Vigilon's output, exits 1.
lab_fail() {
  echo "FAIL: $*"
  echo "--- vigilon output (tail)"
  tail -n 40 "$work/vigilon.out" || true
  exit 1
}
