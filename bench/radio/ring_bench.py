#!/usr/bin/env python3
"""Token-ring figures per baud rate on the simulated air: payload throughput
between two stations, token rotation time with 3 and 8 stations, time for a
station to join and for a dead one to be removed; against the line's limit
(baud/10 bytes/s, a third of that as payload after the three-fold code).

usage: ring_bench.py BINDIR [BAUD...]"""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "radio"))
from ring_lab import Ring  # noqa: E402


def wait_init(sts, timeout=40):
    for st in sts:
        _, m = st.wait_for(r"^init 0", timeout)
        if not m:
            return False
    return True


def wait_map(st, ids, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        s = st.status()
        if s and s[1] == set(ids):
            return True
        time.sleep(0.2)
    return False


def throughput(binp, baud, seconds=8):
    ring = Ring(binp, 2, baud, ["--no-trace"])
    try:
        m = ring.station(1, 1)
        pc = ring.station(0, 2, retry=False)
        if not wait_init([m, pc]) or not wait_map(pc, {0, 1}, 20):
            return None
        m.send("burst 0 100000 50")
        time.sleep(1)
        n0, t0 = len(pc.grep("^recv USER")), time.monotonic()
        time.sleep(seconds)
        n1, t1 = len(pc.grep("^recv USER")), time.monotonic()
        return (n1 - n0) * 50 / (t1 - t0)
    finally:
        ring.close()


def rotation(binp, baud, n, seconds=6):
    ring = Ring(binp, n, baud)
    try:
        sts = [ring.station(1, 1)] + [ring.station(i, i) for i in range(2, n)] + \
              [ring.station(0, n, retry=False)]
        if not wait_init(sts) or not wait_map(sts[-1], set(range(n)), 40):
            return None
        time.sleep(1)
        # One frame of the master per rotation; invitations excepted.
        t = ring.hub.grep_times(r"^tx port=1 T ")
        t = [x for x in t if x > time.monotonic() - 0.5]
        time.sleep(seconds)
        t = [x for x in ring.hub.grep_times(r"^tx port=1 T ") if x >= (t[0] if t else 0)]
        if len(t) < 2:
            return None
        gaps = sorted(b - a for a, b in zip(t, t[1:]))
        return gaps[len(gaps) // 2]
    finally:
        ring.close()


def join_and_remove(binp, baud):
    ring = Ring(binp, 3, baud, ["--no-trace"])
    try:
        m = ring.station(1, 1)
        pc = ring.station(0, 2, retry=False)
        if not wait_init([m, pc]) or not wait_map(pc, {0, 1}, 20):
            return None, None
        time.sleep(1)
        late = ring.station(5, 3)
        t0 = time.monotonic()
        if not wait_map(pc, {0, 1, 5}, 60):
            return None, None
        join = time.monotonic() - t0
        late.kill()
        t0 = time.monotonic()
        if not wait_map(pc, {0, 1}, 30):
            return join, None
        return join, time.monotonic() - t0
    finally:
        ring.close()


def fmt(v, unit, scale=1.0):
    return "   n/a" if v is None else "%6.2f %s" % (v * scale, unit)


def main():
    binp = sys.argv[1]
    bauds = [int(b) for b in sys.argv[2:]] or [9600, 38400, 115200]
    for baud in bauds:
        line = baud / 10
        print("== %d baud: line %.0f bytes/s, %.0f payload bytes/s after the line code" %
              (baud, line, line / 3))
        tp = throughput(binp, baud)
        print("payload throughput, 2 stations: %s (%.1f%% of the coded limit)" %
              (fmt(tp, "bytes/s"), 100 * tp / (line / 3) if tp else 0))
        for n in (3, 8):
            print("token rotation, %d stations:   %s" % (n, fmt(rotation(binp, baud, n), "ms", 1000)))
        join, remove = join_and_remove(binp, baud)
        print("join of a late station:        %s" % fmt(join, "s"))
        print("removal of a dead station:     %s" % fmt(remove, "s"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
