#!/usr/bin/env python3
"""Real token rings of radio stations over the simulated air.

usage: test_ring.py BINDIR SCENARIO
Scenarios: basic, stream, errors, kill_robot, kill_master, late_join, hub_dies,
interrupted.
Timing limits are generous: a loaded machine slows the 10 ms ticks."""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "sim", "radio"))
from ring_lab import Ring, children  # noqa: E402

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


SENT = r"^tx port=1 U to=0 from=1 "  # the hub's trace of what station 1 sent
INTACT = r"^air U to=0 from=1 .* ok "  # ... and of what was whole on the air


def seqs_of(lines):
    """Sequence numbers of 4-byte burst messages in trace or recv lines."""
    return [int(l.split()[-1].replace("hex=", ""), 16) for l in lines]


def stream(ring, sender, count, limit=110):
    """count messages from `sender` to station 0; the sequence numbers seen.
    Ends when all arrived, or all went on the air and nothing more has
    arrived for 3 s, or at the limit."""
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
        elif len(ring.hub.grep(SENT)) >= count and time.monotonic() - since > 3:
            break
        time.sleep(0.3)
    return seqs_of(pc.grep(r"^recv USER from=1 "))


def account(ring, pc, seqs, count):
    """Every message sent is received, damaged on the air, or dropped by
    station 0 for a cause its radio counts. A frame dropped for a full or held
    queue was a whole message, so each of those is one of the dropped; one cut
    off or flushed may also have been damaged, or heard too little to tell
    what it was, so those only bound the rest. Returns the number damaged."""
    sent = seqs_of(ring.hub.grep(SENT))
    # What a station took passed its checksum, so it was whole, even where the
    # hub's trace, which never drops a frame after silence, ran it into the
    # garbage before it.
    whole = set(seqs_of(ring.hub.grep(INTACT))) | set(seqs)
    d = pc.drops()
    damaged = len(sent) - len(whole)
    dropped = len(whole - set(seqs))
    print("     sent %d, whole on the air %d, damaged %d, dropped %d; station 0 counted %s" %
          (len(sent), len(whole), damaged, dropped, d))
    check(sent == list(range(count)), "each message went on the air once")
    check(whole <= set(sent), "only messages sent were received")
    check(d is not None, "station 0 reports its drops")
    if d is None:
        return damaged
    queue, other = d["full"] + d["held"], d["cut"] + d["flushed"]
    check(len(seqs) + damaged + dropped == len(sent) and queue <= dropped <= queue + other,
          "received %d + damaged %d + dropped %d make %d; the drops are station 0's: "
          "queue full %d + held %d <= %d <= these + cut off %d + flushed %d" %
          (len(seqs), damaged, dropped, len(sent), d["full"], d["held"], dropped, d["cut"],
           d["flushed"]))
    return damaged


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
        time.sleep(0.5)
        damaged = account(ring, sts[0], seqs, 500)
        if ber:
            check(damaged > 0, "the air damaged some frames")
    finally:
        ring.close()
    print("     air: %s" % " ".join(ring.hub.grep("^stats")))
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


def helpers_of(pid):
    """Air hubs and radio stations started by pid, at any depth: {pid: name}."""
    parent, name = {}, {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # pid (comm) state ppid ...: comm may hold spaces, so split after ")".
        fields = stat[stat.rindex(")") + 2:].split()
        if fields[0] != "Z":
            parent[int(entry)] = int(fields[1])
            name[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]
    found = {}
    for p, n in name.items():
        q = p
        while q in parent and q != pid:
            q = parent[q]
        if q == pid and n in ("radio_airhub", "radio_station"):
            found[p] = n
    return found


def still_running(helpers):
    """Those of helpers ({pid: name}) that still run under the same name."""
    left = {}
    for p, n in helpers.items():
        try:
            with open("/proc/%d/stat" % p) as f:
                stat = f.read()
        except OSError:
            continue
        if stat[stat.rindex(")") + 2] != "Z" and n in stat:
            left[p] = n
    return left


def scenario_interrupted(binp):
    """A ring test that ctest ends (SIGTERM on a timeout, SIGINT on Ctrl-C)
    ends its hub and stations with it; so does the C++ ring test."""
    here = os.path.abspath(__file__)
    live = os.path.join(os.environ.get("VX_BUILD_DIR", os.path.join(binp, "..")), "tests",
                        "radio_live_ring")
    runs = [("test_ring.py basic", [sys.executable, here, binp, "basic"], signal.SIGTERM, 4),
            ("test_ring.py basic", [sys.executable, here, binp, "basic"], signal.SIGINT, 4),
            ("radio_live_ring", [live], signal.SIGTERM, 2)]
    for what, argv, sig, want in runs:
        t = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        helpers = {}
        try:
            end = time.monotonic() + 20
            while len(helpers) < want and time.monotonic() < end and t.poll() is None:
                time.sleep(0.1)
                helpers = helpers_of(t.pid)
            check(len(helpers) == want, "%s started its %d helpers: %s" %
                  (what, want, sorted(helpers.values())))
            time.sleep(1)  # under way, not just started
            t.send_signal(sig)
            try:
                t.wait(15)
            except subprocess.TimeoutExpired:
                pass
            check(t.poll() is not None, "%s ended on %s" % (what, sig.name))
            end = time.monotonic() + 10
            while still_running(helpers) and time.monotonic() < end:
                time.sleep(0.1)
            left = still_running(helpers)
            check(not left, "%s ended on %s leaves no helper running: %s" %
                  (what, sig.name, sorted(left.values())))
        finally:  # whatever this run left behind
            if t.poll() is None:
                helpers.update(helpers_of(t.pid))
                children.end(t, signal.SIGTERM, 10)
            for p in still_running(helpers):
                os.kill(p, signal.SIGKILL)
    return None


def main():
    binp, name = sys.argv[1], sys.argv[2]
    fn = globals().get("scenario_" + name)
    if not fn:
        print("unknown scenario", name)
        return 2
    t0 = time.monotonic()
    ring = fn(binp)
    print("scenario %s took %.1f s" % (name, time.monotonic() - t0))
    if failures and ring:
        print(ring.dump())
    print("%d passed, %d failed" % (0 if failures else 1, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
