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
