#!/usr/bin/env bash
# Wall-clock time of one Refresh that finds 3 robots with 16 attempts, in the
# network lab (the floor is 16 x 100 ms). Needs root, iproute2 and a display.
set -euo pipefail
src=${VX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
build=${VX_BUILD_DIR:-$src/build}
if [ "$(id -u)" != 0 ]; then echo "refresh_lab: needs root; skipped"; exit 0; fi
export NETLAB_PREFIX=vb$$ VX_SOURCE_DIR=$src
trap '"$src/tests/lab/netlab" down' EXIT
trap 'exit 1' INT TERM
eval "$("$src/tests/lab/netlab" up 17)"
for run in 1 2 3; do
  ip netns exec "$LAB_PC_NS" "$build/tests/vigilon_discovery_lab_test" \
    --gtest_filter=Discovery.ThreeRobotsFoundOnceEachNeverThePc 2>&1 >/dev/null | grep "^Refresh with"
done
