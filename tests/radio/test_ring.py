#!/usr/bin/env python3
"""Real token rings of radio stations over the simulated air.

usage: test_ring.py BINDIR SCENARIO
Scenarios: basic, stream, errors, kill_robot, kill_master, late_join, hub_dies.
Timing limits are generous: a loaded machine slows the 10 ms ticks."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "radio"))
from ring_lab import Ring  # noqa: E402

failures = []


def check(cond, what):
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)
    return cond


def wait_status(st, want, timeout):
    """Polls a station's status until want(status) holds; the last status."""
    end = time.monotonic() + timeout
    s = None
    while time.monotonic() < end:
        s = st.status()
        if s and want(s):
            return s
        time.sleep(0.3)
    return s


def start_ring(ring, members, pc=True):
    """Master 1 first, then the members and station 0 at once."""
    m = ring.station(1, 1)
    sts = {1: m}
    for i, ident in enumerate(members):
        sts[ident] = ring.station(ident, i + 2)
    if pc:
        sts[0] = ring.station(0, len(members) + 2, retry=False)
    return sts


def ring_up(sts, ids, timeout=20):
    for ident, st in sts.items():
        _, m = st.wait_for(r"^init (-?\d+)", timeout)
        check(m is not None and m.group(1) == "0", "station %d started the radio" % ident)
    s = wait_status(sts[0] if 0 in sts else sts[1], lambda s: s[1] == set(ids), timeout)
    return check(s is not None and s[0] == 1 and s[1] == set(ids),
                 "ring map of %s: master 1, active %s" % (s, sorted(ids)))


def scenario_basic(binp):
    ring = Ring(binp, 3)
    try:
        sts = start_ring(ring, [2])
        pc = sts[0]
        _, m = pc.wait_for(r"^init (-?\d+)", 15)
        took = time.monotonic() - pc.started
        check(m is not None and m.group(1) == "0", "station 0's start returned 0")
        check(took < 12, "station 0 started within 10 s (+ margin): %.1f s" % took)
        ring_up(sts, {0, 1, 2})
        check(sts[1].status()[0] == 1, "the master knows itself as master")
        # The PC's key message to robot 2 and a robot's text to the PC.
        pc.send("ossend 2 0a01")
        _, m = sts[2].wait_for(r"^recv OS from=0 len=2 hex=0a01", 10)
        check(m is not None, "robot 2 received the key message from station 0")
        sts[2].send("send 0 hello")
        _, m = pc.wait_for(r"^recv USER from=2 len=5 hex=68656c6c6f", 10)
        check(m is not None, "station 0 received robot 2's message")
        sts[1].send("ossend 0 0641")
        _, m = pc.wait_for(r"^recv OS from=1 len=2 hex=0641", 10)
        check(m is not None, "station 0 received the master's display command")
    finally:
        ring.close()
    return ring


def stream(ring, sender, count, limit=90):
    """count messages from `sender` to station 0; the sequence numbers seen.
    Ends when all arrived, or the sender has queued all and the air has been
    quiet for 3 s, or at the limit."""
    pc = ring.sts[0]
    sender.send("burst 0 %d 4" % count)
    deadline = time.monotonic() + limit
    seen, since = -1, time.monotonic()
    while time.monotonic() < deadline:
        n = len(pc.grep(r"^recv USER from=1 "))
        if n >= count:
            break
        if n != seen:
            seen, since = n, time.monotonic()
        elif sender.grep(r"^burst queued") and time.monotonic() - since > 3:
            break
        time.sleep(0.3)
    return [int(l.split("hex=")[1], 16) for l in pc.grep(r"^recv USER from=1 ")]


def scenario_stream(binp, ber=0.0):
    ring = Ring(binp, 2, hub_args=["--ber", str(ber), "--seed", "7"] if ber else [])
    try:
        sts = start_ring(ring, [])
        ring.sts = sts
        if not ring_up(sts, {0, 1}):
            return ring
        t0 = time.monotonic()
        seqs = stream(ring, sts[1], 500)
        took = time.monotonic() - t0
        print("     %d messages received in %.1f s" % (len(seqs), took))
        check(seqs == sorted(set(seqs)), "in order, no duplicates")
        if not ber:
            check(seqs == list(range(500)), "all 500 arrived")
        else:
            time.sleep(0.5)
            sent = ring.hub.grep(r"^tx port=1 U to=0 from=1 ")
            good = ring.hub.grep(r"^air U to=0 from=1 .* ok ")
            damaged = len(sent) - len(good)
            print("     sent %d, intact on the air %d, damaged %d, flips %s" %
                  (len(sent), len(good), damaged, ring.hub.grep("^stats")))
            check(len(sent) == 500, "each message went on the air once")
            check(damaged > 0, "the air damaged some frames")
            check(len(seqs) + damaged == 500,
                  "received %d + damaged %d make 500" % (len(seqs), damaged))
    finally:
        ring.close()
    return ring


def scenario_errors(binp):
    return scenario_stream(binp, ber=0.002)


def scenario_kill_robot(binp):
    ring = Ring(binp, 3)
    try:
        sts = start_ring(ring, [2])
        if not ring_up(sts, {0, 1, 2}):
            return ring
        sts[2].kill()
        t0 = time.monotonic()
        s = wait_status(sts[0], lambda s: s[1] == {0, 1}, 20)
        check(s is not None and s[1] == {0, 1} and s[0] == 1,
              "dead robot 2 removed from the map: %s after %.1f s" % (s, time.monotonic() - t0))
        sts[0].send("ossend 1 0a04")
        _, m = sts[1].wait_for(r"^recv OS from=0 len=2 hex=0a04", 10)
        check(m is not None, "the ring goes on without it")
    finally:
        ring.close()
    return ring


def scenario_kill_master(binp):
    ring = Ring(binp, 3)
    try:
        sts = start_ring(ring, [2])
        if not ring_up(sts, {0, 1, 2}):
            return ring
        sts[1].kill()
        t0 = time.monotonic()
        s = wait_status(sts[0], lambda s: s[0] == 2 and s[1] == {0, 2}, 25)
        check(s is not None and s[0] == 2 and s[1] == {0, 2},
              "station 2 took over as master and removed 1: %s after %.1f s" %
              (s, time.monotonic() - t0))
        sts[2].send("send 0 again")
        _, m = sts[0].wait_for(r"^recv USER from=2 len=5", 10)
        check(m is not None, "messages flow under the new master")
    finally:
        ring.close()
    return ring


def scenario_late_join(binp):
    ring = Ring(binp, 3)
    try:
        sts = start_ring(ring, [])
        if not ring_up(sts, {0, 1}):
            return ring
        time.sleep(1)
        late = ring.station(5, 3)
        _, m = late.wait_for(r"^init 0", 25)
        took = time.monotonic() - late.started
        check(m is not None, "late station 5 started its radio after %.1f s" % took)
        s = wait_status(sts[0], lambda s: s[1] == {0, 1, 5}, 15)
        check(s is not None and s[1] == {0, 1, 5}, "station 0 sees 5 in the ring: %s" % (s,))
        late.send("send 0 late")
        _, m = sts[0].wait_for(r"^recv USER from=5 len=4", 10)
        check(m is not None, "the late station's message arrives")
    finally:
        ring.close()
    return ring


def scenario_hub_dies(binp):
    ring = Ring(binp, 3)
    try:
        sts = start_ring(ring, [2])
        if not ring_up(sts, {0, 1, 2}):
            return ring
        ring.hub.kill()
        time.sleep(1)
        for ident, st in sorted(sts.items()):
            s = wait_status(st, lambda s: s[2] == "receive", 5)
            check(s is not None and s[2] == "receive", "station %d back to receiving" % ident)
        time.sleep(1)
        for ident, st in sorted(sts.items()):
            errs = st.grep(r"ClearCommError failed")
            check(1 <= len(errs) <= 2, "station %d reported the dead port once per count (%d lines)"
                  % (ident, len(errs)))
            check(st.p.poll() is None, "station %d still runs" % ident)
    finally:
        ring.close()
    return ring


def main():
    binp, name = sys.argv[1], sys.argv[2]
    fn = globals().get("scenario_" + name)
    if not fn:
        print("unknown scenario", name)
        return 2
    t0 = time.monotonic()
    ring = fn(binp)
    print("scenario %s took %.1f s" % (name, time.monotonic() - t0))
    if failures:
        print(ring.dump())
    print("%d passed, %d failed" % (0 if failures else 1, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
