#!/usr/bin/env bash
# Discovery in the lab: 17 robot namespaces and the PC's on one bridge; the
# test program runs in the PC's namespace and switches robots' answers on and
# off between discoveries.
set -euo pipefail
lab=$VX_SOURCE_DIR/tests/lab/netlab
export NETLAB_PREFIX=vd$$
child=
# Cleanup also when the test is stopped: the program runs in the background
# so that a signal reaches this script at once.
trap '[ -z "$child" ] || kill "$child" 2>/dev/null || true; "$lab" down' EXIT
trap 'exit 1' INT TERM
eval "$("$lab" up 17)"
ip netns exec "$LAB_PC_NS" env VIGILON_SERVER_ADDRESS="$LAB_SERVER" \
  VIGILON_BROADCAST_ADDRESS="$LAB_BROADCAST" "$VX_BUILD_DIR/tests/vigilon_discovery_lab_test" &
child=$!
wait "$child"
