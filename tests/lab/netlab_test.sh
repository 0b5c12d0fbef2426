#!/usr/bin/env bash
# netlab up in one process, netlab down in another: the namespaces go, found
# by the prefix that up printed (given or from NETLAB_PREFIX), and a run of
# another prefix stays untouched.
set -euo pipefail
lab=${VX_SOURCE_DIR:?}/tests/lab/netlab
mine=nt$$ other=no$$
trap 'NETLAB_PREFIX=$mine "$lab" down; NETLAB_PREFIX=$other "$lab" down' EXIT
count() { ip netns list | awk '{print $1}' | grep -c "^$1-" || true; }
check() { [ "$(count "$1")" = "$2" ] || { echo "FAIL: $3 ($(count "$1") namespaces of $1)"; exit 1; }; }

out=$(NETLAB_PREFIX=$mine bash -c '"$0" up 1' "$lab")
grep -qx "NETLAB_PREFIX=$mine" <<<"$out" || { echo "FAIL: up did not print its prefix: $out"; exit 1; }
NETLAB_PREFIX=$other bash -c '"$0" up 1 >/dev/null' "$lab"
check "$mine" 3 "up 1 makes hub, pc and r1"

# Down from a new shell, by the prefix printed by up.
bash -c '"$0" down "$1"' "$lab" "$mine"
check "$mine" 0 "down PREFIX from another shell left namespaces"
check "$other" 3 "down PREFIX removed another run's namespaces"

# Down from a new shell with the prefix in the environment, as a test's trap does.
env NETLAB_PREFIX=$other bash -c '"$0" down' "$lab"
check "$other" 0 "down with NETLAB_PREFIX from another shell left namespaces"
[ ! -e "/tmp/netlab-$other.env" ] || { echo "FAIL: state file left"; exit 1; }
echo "netlab: up in one process, down in another removes exactly its namespaces"
