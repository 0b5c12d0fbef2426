"""Runs Convix and its peers on the same two 4 MB inputs and prints their
figures side by side. Usage: compare.py CONVIX CODEC_BENCH"""

import glob
import re
import os
import shutil
import subprocess
import sys
import tempfile
import time

SIZE = 4 << 20
RUNS = 3


def machine_code():
    """4 MB of real machine code: the code of installed programs."""
    out = bytearray()
    for path in sorted(glob.glob("/usr/bin/*")) + sorted(glob.glob("/usr/lib/x86_64-linux-gnu/*.so*")):
        if len(out) >= SIZE:
            break
        try:
            if os.path.islink(path) or not os.path.isfile(path):
                continue
            with open(path, "rb") as f:
                blob = f.read()
        except OSError:
            continue
        if blob[:4] == b"\x7fELF" and len(blob) > 65536:
            out += blob
    return bytes(out[:SIZE])


def text():
    """4 MB of real text: C headers."""
    out = bytearray()
    for path in sorted(glob.glob("/usr/include/**/*.h", recursive=True)):
        if len(out) >= SIZE:
            break
        with open(path, "rb") as f:
            out += f.read()
    return bytes(out[:SIZE])


def best_time(cmd, stdout=None):
    best = None
    for _ in range(RUNS):
        t0 = time.perf_counter()
        with open(stdout, "wb") if stdout else open(os.devnull, "wb") as out:
            subprocess.run(cmd, check=True, stdout=out, stderr=subprocess.DEVNULL)
        dt = time.perf_counter() - t0
        best = dt if best is None else min(best, dt)
    return best


def main():
    convix, codec_bench = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp(prefix="convix-bench-")
    try:
        inputs = []
        for label, data in (("machine code", machine_code()), ("text", text())):
            raw = os.path.join(work, label.replace(" ", "_") + ".raw")
            with open(raw, "wb") as f:
                f.write(data)
            inputs.append((label, raw))

        print("Conversion of a 4 MB image, best of %d runs (seconds; lower is better)" % RUNS)
        print("%-14s %-22s %10s %10s %8s" % ("input", "conversion", "convix", "srec_cat", "ratio"))
        for label, raw in inputs:
            hexfile = raw + ".hex"
            # The S-record image as Convix writes it: S0 name, S3 lines of
            # 21 bytes, S7 entry address.
            subprocess.run(["srec_cat", raw, "-binary", "-o", hexfile, "-Motorola", "-address-length=4",
                            "-line-length=56", "-header=bench", "-execution-start-address=0",
                            "-disable=data-count"], check=True)
            binfile = raw + ".bin"
            t_cs = best_time([convix, hexfile, binfile])
            t_ss = best_time(["srec_cat", hexfile, "-o", raw + ".sc.bin", "-binary"])
            t_cb = best_time([convix, binfile, raw + ".back.hex"])
            t_sb = best_time(["srec_cat", raw, "-binary", "-o", raw + ".sc.hex", "-Motorola", "-address-length=4",
                              "-line-length=56", "-header=bench", "-execution-start-address=0",
                              "-disable=data-count"])
            for what, tc, ts in (("S-record -> binary", t_cs, t_ss), ("binary -> S-record", t_cb, t_sb)):
                print("%-14s %-22s %9.3fs %9.3fs %7.1fx" % (label, what, tc, ts, ts / tc))

        print()
        print("Compression of 4 MB (MB/s of input, best of several runs; size in % of the input)")
        print("%-14s %-10s %14s %14s %9s" % ("input", "codec", "compress", "expand", "size"))
        sys.stdout.flush()
        for label, raw in inputs:
            p = subprocess.run([codec_bench, "%s=%s" % (label, raw)], capture_output=True, text=True, check=True)
            line = p.stdout.strip()
            print("%-14s %s" % (label, line[28:].strip()))
            for codec, comp, decomp, suffix in (("gzip -1", ["gzip", "-1", "-c", raw], ["gzip", "-d", "-c"], ".gz"),
                                                ("lz4 -1", ["lz4", "-1", "-c", raw], ["lz4", "-d", "-c"], ".lz4")):
                packed = raw + suffix
                tc = best_time(comp, stdout=packed)
                td = best_time(decomp + [packed])
                mb = SIZE / 1e6
                print("%-14s %-10s %9.1f MB/s %9.1f MB/s %7.1f %%" % (label, codec, mb / tc, mb / td,
                                                                      100.0 * os.path.getsize(packed) / SIZE))
            # lz4's own in-memory benchmark, the fair match for LZRW3-A's.
            p = subprocess.run(["lz4", "-b1", "-i3", raw], capture_output=True, text=True)
            m = re.findall(r"\(\s*([0-9.]+)\),\s*([0-9.]+) MB/s\s*,\s*([0-9.]+) MB/s", p.stdout + p.stderr)
            if m:
                ratio, comp, decomp = (float(x) for x in m[-1])
                print("%-14s %-10s %9.1f MB/s %9.1f MB/s %7.1f %%" % (label, "lz4 -b1", comp, decomp, 100.0 / ratio))
        print("(gzip -1 and lz4 -1 rows: whole program runs with file I/O; lz4 -b1: lz4's in-memory benchmark.)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
