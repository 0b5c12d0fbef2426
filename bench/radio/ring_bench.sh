#!/usr/bin/env bash
# Token-ring figures on the simulated air at 9600, 38400 and 115200 baud
# (--quick: 115200 baud only, short runs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/ring_bench.py" "${VX_BIN:-$here/../../build/bin}" "$@"
