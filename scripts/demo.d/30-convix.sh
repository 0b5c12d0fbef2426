#!/usr/bin/env bash
# Convix at work on the sample images: show, convert, compress, rename,
# combine into self-extracting images, and show the results with -v.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)/tools/convix/samples
out=$VX_DEMO_OUT/convix
rm -rf "$out"
mkdir -p "$out"
cp "$src/boot.hex" "$src/vantix.hex" "$out/"
cd "$out"
log=$out/convix-demo.txt
echo "Shows: Convix on the sample images: what a file holds (-v), S-record to binary,"
echo "compression (-cb, -cs), a new name stored (-i), self-extracting images (-xb, -xs),"
echo "and -v on every result. (The S-record image's name is cut to 12 characters.)"

step() {
  echo "\$ convix $*" | tee -a "$log"
  "$VX_BIN/convix" "$@" 2>&1 | tee -a "$log"
  echo | tee -a "$log"
}

step -v vantix.hex
step vantix.hex vantix.bin                       # S-record -> binary image file
step -cb vantix.bin vantix-compressed.bin        # compressed binary image
step -cs vantix.hex vantix-compressed.hex        # compressed S-record image
step -i vantix-compressed.bin "Vantix demo 1"    # store a new name
step -xb boot.hex vantix-compressed.bin vantix-boot.bin   # self-extracting, binary
step -xs boot.hex vantix.hex vantix-boot.hex              # self-extracting, S-record
for f in vantix.bin vantix-compressed.bin vantix-compressed.hex vantix-boot.bin vantix-boot.hex; do
  step -v "$f"
done
ls -l "$out" | tee -a "$log"
