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
