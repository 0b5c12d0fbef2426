#!/usr/bin/env bash
# Wall-clock time of one Refresh that finds 3 robots with 16 attempts, in the
# network lab, the slowest of three runs. The floor is 16 x 100 ms, the pause
# after each answered attempt; beyond it a Refresh only waits for the first
# answer of each attempt, which the robots give at once. Needs root, iproute2
# and a display.
set -euo pipefail
src=${VX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
build=${VX_BUILD_DIR:-$src/build}
if [ "$(id -u)" != 0 ]; then echo "refresh_lab: needs root; skipped"; exit 0; fi
export NETLAB_PREFIX=vb$$ VX_SOURCE_DIR=$src
trap '"$src/tests/lab/netlab" down' EXIT
trap 'exit 1' INT TERM
eval "$("$src/tests/lab/netlab" up 17)"
times=()
for run in 1 2 3; do
  # The test's line: "Refresh with 3 robots and 16 attempts: 1.62 s (floor 1.6 s)"
  line=$(ip netns exec "$LAB_PC_NS" "$build/tests/vigilon_discovery_lab_test" \
    --gtest_filter=Discovery.ThreeRobotsFoundOnceEachNeverThePc 2>&1 >/dev/null | grep "^Refresh with")
  s=${line#*: }
  times+=("${s%% *}")
done
slowest=$(printf '%s\n' "${times[@]}" | sort -n | tail -n 1)
printf '%s  (goal %s; yardstick %s)\n' \
  "Refresh with 3 robots and 16 attempts: $slowest s, the slowest of 3 runs" \
  "under 1.7 s, the floor and one pause more" "the floor, 16 attempts x 100 ms pause, 1.6 s"
