"""Convix beside gzip and lz4 on the same inputs, 32 MB of real machine code
and 32 MB of real text (1 MB each with --quick): the codec's speed in memory
(the codec benchmark, with lz4's own in-memory benchmark as yardstick) and
whole program runs, the median of several, as ratios of Convix's time to
gzip's and lz4's.

Usage: compare.py [--quick] CONVIX CODEC_BENCH
Every figure is one line "<figure>: <value> <unit>  (goal ...; yardstick ...)".
Exits 0 when it ran, whether or not a goal was met; 1 when it could not run.
"""

import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

CB_GOAL = 0.6  # convix -cb time / gzip -1 time
READ_GOAL = 0.5  # convix -v time / gzip -d time


def stage(text):
    print("# " + text, flush=True)


def machine_code(size):
    """Real machine code: the code of installed programs and libraries."""
    out = bytearray()
    for path in sorted(glob.glob("/usr/bin/*")) + sorted(glob.glob("/usr/lib/x86_64-linux-gnu/*.so*")):
        if len(out) >= size:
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
    return bytes(out[:size])


def text(size):
    """Real text: C headers."""
    out = bytearray()
    for path in sorted(glob.glob("/usr/include/**/*.h", recursive=True)):
        if len(out) >= size:
            break
        with open(path, "rb") as f:
            out += f.read()
    return bytes(out[:size])


def write_srec(path, data):
    """The S-record image as Convix writes it: S0 name, S3 lines of 21 data
    bytes, S7 entry address; Convix turns it into the binary image file."""
    def record(kind, body):
        return kind + body.hex().upper() + "%02X" % (0xFF - (sum(body) & 0xFF))

    lines = [record("S0", b"\x07\x00\x00bnch")]
    for at in range(0, len(data), 21):
        chunk = data[at:at + 21]
        lines.append(record("S3", bytes([len(chunk) + 5]) + at.to_bytes(4, "big") + chunk))
    lines.append(record("S7", b"\x05\x00\x00\x00\x00"))
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def median_time(cmd, runs, stdout=None):
    times = []
    for _ in range(runs):
        with open(stdout or os.devnull, "wb") as out:
            t0 = time.perf_counter()
            subprocess.run(cmd, check=True, stdout=out, stderr=subprocess.DEVNULL)
            times.append(time.perf_counter() - t0)
    times.sort()
    return times[len(times) // 2]


def lz4_in_memory(raw):
    """lz4's own in-memory benchmark on the file: (compress, expand) MB/s."""
    p = subprocess.run(["lz4", "-b1", "-i1", raw], capture_output=True, text=True)
    m = re.findall(r"\(\s*[0-9.]+\),\s*([0-9.]+) MB/s\s*,\s*([0-9.]+) MB/s", p.stdout + p.stderr)
    return (float(m[-1][0]), float(m[-1][1])) if m else None


def codec_figures(codec_bench, quick, inputs, have_lz4):
    """Runs the codec benchmark on its own made-up inputs and on the raw
    inputs, and prints its lines with lz4's in-memory speed on the same input
    as the yardstick."""
    base = [codec_bench] + (["--quick"] if quick else [])
    made_up = subprocess.run(base, capture_output=True, text=True)
    p = subprocess.run(base + ["%s=%s" % (label, raw) for label, raw in inputs], capture_output=True, text=True)
    if made_up.returncode != 0 or p.returncode != 0:
        print(made_up.stdout + p.stdout + p.stderr, end="")
        return False
    # lz4's benchmark runs for seconds whatever the size: not in quick runs.
    lz4 = {label: lz4_in_memory(raw) for label, raw in inputs} if have_lz4 and not quick else {}
    for line in (made_up.stdout + p.stdout).splitlines():
        m = re.match(r"in-memory (compress|expand), (.*?): .*\(goal ([^;]*);", line)
        if m and lz4.get(m.group(2)):
            speed = lz4[m.group(2)][0 if m.group(1) == "compress" else 1]
            line = line[:line.index("(goal")] + "(goal %s; yardstick lz4 -b1 in memory %.0f MB/s)" % (m.group(3), speed)
        print(line, flush=True)
    return True


def ratio_line(figure, mine, theirs, goal, yardstick):
    goal_text = "<= %.1fx" % goal if goal else "none"
    print("%s: %.2f x  (goal %s; yardstick %s %.3f s, convix %.3f s)" % (figure, mine / theirs, goal_text, yardstick,
                                                                         theirs, mine), flush=True)


def whole_process(convix, label, raw, runs, have_lz4):
    hexfile, binfile, packed = raw + ".hex", raw + ".bin", raw + ".cbin"
    write_srec(hexfile, open(raw, "rb").read())
    subprocess.run([convix, hexfile, binfile], check=True, stdout=subprocess.DEVNULL)
    stage("%s: timing compression, median of %d runs" % (label, runs))
    t_cb = median_time([convix, "-cb", binfile, packed], runs)
    t_gz = median_time(["gzip", "-1", "-c", raw], runs, stdout=raw + ".gz")
    ratio_line("convix -cb / gzip -1, whole process, " + label, t_cb, t_gz, CB_GOAL, "gzip -1")
    if have_lz4:
        t_lz = median_time(["lz4", "-1", "-c", raw], runs, stdout=raw + ".lz4")
        ratio_line("convix -cb / lz4 -1, whole process, " + label, t_cb, t_lz, None, "lz4 -1")
    stage("%s: timing reading, median of %d runs" % (label, runs))
    t_v = median_time([convix, "-v", packed], runs)
    t_gd = median_time(["gzip", "-d", "-c", raw + ".gz"], runs)
    ratio_line("convix -v / gzip -d, whole process, " + label, t_v, t_gd, READ_GOAL, "gzip -d")
    if have_lz4:
        t_ld = median_time(["lz4", "-d", "-c", raw + ".lz4"], runs)
        ratio_line("convix -v / lz4 -d, whole process, " + label, t_v, t_ld, None, "lz4 -d")


def main():
    args = sys.argv[1:]
    quick = bool(args) and args[0] == "--quick"
    if quick:
        args = args[1:]
    if len(args) != 2:
        print("usage: compare.py [--quick] CONVIX CODEC_BENCH")
        return 1
    convix, codec_bench = args
    for tool in (convix, codec_bench):
        if not os.access(tool, os.X_OK):
            print("cannot run %s: build it first" % tool)
            return 1
    if not shutil.which("gzip"):
        print("cannot run: gzip is missing")
        return 1
    have_lz4 = shutil.which("lz4") is not None
    size = (1 << 20) if quick else (32 << 20)
    runs = 3 if quick else 5
    work = tempfile.mkdtemp(prefix="convix-bench-")
    try:
        stage("making the inputs, %d MB each" % (size >> 20))
        inputs = []
        for label, data in (("machine code", machine_code(size)), ("text", text(size))):
            raw = os.path.join(work, label.replace(" ", "_") + ".raw")
            with open(raw, "wb") as f:
                f.write(data)
            inputs.append((label, raw))
        stage("codec in memory")
        if not codec_figures(codec_bench, quick, inputs, have_lz4):
            return 1
        for label, raw in inputs:
            whole_process(convix, label, raw, runs, have_lz4)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
