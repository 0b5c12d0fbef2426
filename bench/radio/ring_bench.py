#!/usr/bin/env python3
"""Token-ring figures per baud rate on the simulated air: payload throughput
between two stations, token rotation time with 3 and 8 stations, time for a
station to join and for a dead one to be removed. Each figure stands beside
two limits: the ring's own ceiling (a station reads at most 20 bytes per
10 ms tick, so a frame of N wire bytes takes ceil(N/20) ticks to arrive) and
the line's (baud/10 wire bytes per second, every value sent three-fold).

usage: ring_bench.py BINDIR [--quick] [BAUD...]
  --quick: 115200 baud only, throughput and a 3-station rotation, short runs"""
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


TICK = 0.010           # seconds per tick of the protocol handler
READ_PER_TICK = 20     # bytes a station reads from its port per tick
EMPTY_FRAME = 57       # wire bytes of a frame without payload
PAYLOAD = 50           # payload bytes of the benchmark's frames
INVITATION_ROUNDS = 40  # token holds of the master between two invitations


def wire(payload):
    return EMPTY_FRAME + 3 * payload


def read_seconds(nbytes):
    """Time the receiving station takes to read a frame, 20 bytes a tick."""
    return -(-nbytes // READ_PER_TICK) * TICK


def frame_seconds(nbytes, baud):
    """Time one frame takes to arrive: the slower of the reader and the line."""
    return max(read_seconds(nbytes), nbytes / (baud / 10.0))


def say(text):
    print(text, flush=True)


def figure(name, value, unit, goal, yardstick, scale=1.0):
    shown = "n/a" if value is None else "%.1f" % (value * scale)
    say("%s: %s %s  (goal %s; yardstick %s)" % (name, shown, unit, goal, yardstick))


def report_throughput(binp, baud, seconds):
    say("-- %d baud: payload throughput between 2 stations (%d s)" % (baud, seconds))
    tp = throughput(binp, baud, seconds)
    # Per rotation: the master's data frame, which also passes the token, and
    # the PC's empty frame that hands it back.
    ring_ceiling = PAYLOAD / (read_seconds(wire(PAYLOAD)) + read_seconds(EMPTY_FRAME))
    line_limit = baud / 10.0 * PAYLOAD / (wire(PAYLOAD) + EMPTY_FRAME)
    limit = min(ring_ceiling, line_limit)
    share = "" if tp is None else ", %.0f %% of the lower" % (100 * tp / limit)
    figure("payload throughput, 2 stations, %d baud" % baud, tp, "bytes/s",
           "at least %.0f bytes/s, 85 %% of the lower limit" % (0.85 * limit),
           "ring ceiling %.0f bytes/s (20 bytes read per 10 ms tick), line limit %.0f bytes/s "
           "(%d baud, three-fold code)%s" % (ring_ceiling, line_limit, baud, share))


def report_rotation(binp, baud, n, seconds):
    say("-- %d baud: token rotation with %d stations (%d s)" % (baud, n, seconds))
    floor = n * frame_seconds(EMPTY_FRAME, baud)
    figure("token rotation, %d stations, %d baud" % (n, baud), rotation(binp, baud, n, seconds), "ms",
           "under %.0f ms, twice the floor" % (2000 * floor),
           "%d empty frames of %d wire bytes, %.0f ms" % (n, EMPTY_FRAME, 1000 * floor), 1000)


def report_join(binp, baud):
    say("-- %d baud: a late station joins, then dies" % baud)
    join, remove = join_and_remove(binp, baud)
    invitation = INVITATION_ROUNDS * 2 * frame_seconds(EMPTY_FRAME, baud)
    yard = "the master invites every %d rotations, about %.1f s with 2 stations" % (INVITATION_ROUNDS, invitation)
    figure("join of a late station, %d baud" % baud, join, "s", "under 10 s", yard)
    figure("removal of a dead station, %d baud" % baud, remove, "s", "under 10 s", yard)


def main():
    args = sys.argv[1:]
    if not args or args[0].startswith("-"):
        sys.stderr.write(__doc__ + "\n")
        return 2
    binp, rest = args[0], args[1:]
    quick = bool(rest) and rest[0] == "--quick"
    if quick:
        rest = rest[1:]
    try:
        bauds = [int(b) for b in rest]
    except ValueError:
        sys.stderr.write(__doc__ + "\n")
        return 2
    if quick:
        for baud in bauds or [115200]:
            report_throughput(binp, baud, 3)
            report_rotation(binp, baud, 3, 2)
        return 0
    for baud in bauds or [9600, 38400, 115200]:
        report_throughput(binp, baud, 8)
        for n in (3, 8):
            report_rotation(binp, baud, n, 6)
        report_join(binp, baud)
    return 0


if __name__ == "__main__":
    sys.exit(main())
