#!/usr/bin/env bash
# Convix beside gzip and lz4: the LZRW3-A codec in memory and whole program
# runs (compressing an image, reading a compressed one), each figure beside
# its goal. Usage: convix.sh [--quick]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${VX_BIN:=$here/../../build/bin}"
: "${VX_BUILD_DIR:=$here/../../build}"
exec python3 "$here/compare.py" "$@" "$VX_BIN/convix" "$VX_BUILD_DIR/bench/convix_lzrw3a_bench"
