#!/usr/bin/env python3
"""A simulated radio ring for the demo: master robot 1, robot 2 and the PC
as station 0 on the air hub; prints each station's view of the ring, passes
a key message and a display command, removes a robot and shows the air.

usage: ring_demo.py BINDIR"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ring_lab import Ring  # noqa: E402


def show(sts):
    for ident, st in sorted(sts.items()):
        s = st.status()
        if s:
            print("station %2d: master %d, active %s, %s" % (ident, s[0], sorted(s[1]), s[2]))


def main():
    ring = Ring(sys.argv[1], 3)
    try:
        sts = {1: ring.station(1, 1), 2: ring.station(2, 2), 0: ring.station(0, 3, retry=False)}
        t0 = time.monotonic()
        for ident, st in sorted(sts.items()):
            _, m = st.wait_for(r"^init (-?\d+)", 20)
            print("station %2d: RADIO_Init returned %s after %.1f s" %
                  (ident, m.group(1) if m else "nothing", time.monotonic() - t0))
        time.sleep(1)
        print("-- the ring")
        show(sts)
        print("-- station 0 presses the red key on robot 2's panel; robot 2 writes 'Hi'")
        sts[0].send("ossend 2 0a01")
        sts[2].send("ossend 0 074869")
        for ident, st in ((2, sts[2]), (0, sts[0])):
            _, m = st.wait_for(r"^recv OS .*", 10)
            print("station %2d: %s" % (ident, m.group(0) if m else "nothing received"))
        print("-- robot 2 is switched off")
        sts[2].kill()
        end = time.monotonic() + 15
        while time.monotonic() < end:
            s = sts[0].status()
            if s and 2 not in s[1]:
                break
            time.sleep(0.3)
        show({k: v for k, v in sts.items() if k != 2})
        print("-- last frames on the air")
        for line in ring.hub.grep(r"^air ")[-12:]:
            print("   " + line)
    finally:
        ring.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
