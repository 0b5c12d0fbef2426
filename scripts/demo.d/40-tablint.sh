#!/usr/bin/env bash
# Tablint lists and checks the sample HDT that the project ships; the sample
# carries a few deliberate findings (a doubly used TPU channel, a latch on a
# UART register, channels beyond the model's latches, an unknown entry).
set -euo pipefail
cd "$(dirname "$0")/../.."
sample=tools/tablint/samples/striker.hex
out=$VX_DEMO_OUT
"$VX_BIN/tablint" -l "$sample" | tee "$out/tablint-list.txt"
"$VX_BIN/tablint" -v -s "$sample" > "$out/tablint-verbose-summary.txt"
echo "(verbose check with summary: $out/tablint-verbose-summary.txt)"
# The findings do not change the exit code; a file that is no HDT does.
rc=0
"$VX_BIN/tablint" scripts/demo.d/40-tablint.sh > "$out/tablint-not-an-hdt.txt" || rc=$?
echo "exit code $rc" >> "$out/tablint-not-an-hdt.txt"
cat "$out/tablint-not-an-hdt.txt"
