#!/usr/bin/env bash
# Tablint lists and checks the sample HDT that the project ships; the sample
# carries a few deliberate findings (a doubly used TPU channel, a latch on a
# UART register, channels beyond the model's latches, an unknown entry).
set -euo pipefail
cd "$(dirname "$0")/../.."
sample=tools/tablint/samples/striker.hex
out=$VX_DEMO_OUT
echo "Shows: Tablint listing and checking the sample HDT (its findings are deliberate), then"
echo "refusing a file that is no HDT at all."
echo "\$ tablint -l $sample"
"$VX_BIN/tablint" -l "$sample" | tee "$out/tablint-list.txt"
"$VX_BIN/tablint" -v -s "$sample" > "$out/tablint-verbose-summary.txt"
echo "(tablint -v -s, the verbose check with the channel summary: demo-out/tablint-verbose-summary.txt)"
# The findings do not change the exit code; a file that is no HDT does.
echo "-- this step fails on purpose: Tablint is given this shell script instead of an HDT"
echo "\$ tablint scripts/demo.d/40-tablint.sh"
rc=0
"$VX_BIN/tablint" scripts/demo.d/40-tablint.sh > "$out/tablint-not-an-hdt.txt" || rc=$?
echo "exit code $rc" >> "$out/tablint-not-an-hdt.txt"
cat "$out/tablint-not-an-hdt.txt"
[ "$rc" = 1 ] || { echo "tablint should have refused the file with exit code 1"; exit 1; }
echo "-- as expected: not an S-record file, so Tablint reports it and ends with exit code 1"
