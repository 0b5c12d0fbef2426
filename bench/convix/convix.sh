#!/usr/bin/env bash
# Convix beside its peers on the same 4 MB inputs (machine code and text):
# S-record <-> binary conversion time against srec_cat, and LZRW3-A speed
# and ratio against gzip -1 and lz4 -1.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${VX_BIN:=$here/../../build/bin}"
: "${VX_BUILD_DIR:=$here/../../build}"
exec python3 "$here/compare.py" "$VX_BIN/convix" "$VX_BUILD_DIR/bench/convix_lzrw3a_bench"
