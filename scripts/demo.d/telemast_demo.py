#!/usr/bin/env python3
"""Telemast on a simulated ring of three robots: robot 1 is the ring master,
robots 2 and 3 join; each robot draws on its panel at the PC."""
import os
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(root, "sim", "radio"))
from ring_lab import Ring  # noqa: E402

BIN = os.environ["VX_BIN"]
OUT = os.environ["VX_DEMO_OUT"]


def windows(pid, title):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", title],
                       capture_output=True, text=True)
    return r.stdout.split()


def panel_windows(pid):
    """The robot panels shown: windows of the panel's title and size."""
    out = []
    for w in windows(pid, "KibConsole v6.1"):
        g = subprocess.run(["xdotool", "getwindowgeometry", w], capture_output=True, text=True).stdout
        if "Geometry: 210x277" in g:
            out.append(w)
    return out


def ossend(robot, payload_hex, timeout=20):
    """Queues one OS message for the PC, again while the robot's send queue is full."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        with robot.cond:
            start = len(robot.lines)
        robot.send("ossend 0 " + payload_hex)
        _, m = robot.wait_for(r"^ossend (-?\d+)", 5, start)
        if m and m.group(1) == "0":
            return True
        time.sleep(0.1)
    return False


def hexs(data):
    return "".join("%02x" % b for b in data)


def picture_rows(shade):
    """A 24 x 24 grey ball as picture pieces of 2 x 2 blocks (4-bit grey pairs)."""
    pieces = []
    for row in range(12):
        data = []
        for col in range(0, 24, 2):
            def grey(c):
                d = ((row - 6) ** 2 + (c / 2 - 6) ** 2) ** 0.5
                return 0xF if d < 5 else shade
            data.append(grey(col) << 4 | grey(col + 1))
        # depth 3 (4-bit grey), block size 2: each pixel a 2 x 2 square
        pieces.append([11, 0xC1, 1 + 2 * row, 1 + 30] + data)
    return pieces


def main():
    ring = Ring(BIN, 4)
    robots = {1: ring.station(1, 2)}
    robots[1].wait_for(r"^init 0", 15)
    for ident, port in ((2, 3), (3, 4)):
        robots[ident] = ring.station(ident, port)
    for r in robots.values():
        r.wait_for(r"^init 0", 30)
    env = dict(os.environ, PCRADIO_COM1=ring.paths[1])
    tm = subprocess.Popen([os.path.join(BIN, "telemast")], env=env)
    try:
        settings = None
        for _ in range(100):
            ids = windows(tm.pid, "Zentor Remote Control")
            if ids:
                settings = ids[0]
                break
            time.sleep(0.1)
        # Robots join at the master's invitations; their panels open as they
        # come. Start is pressed again if the ring did not answer in time, as a
        # user would (a Start while the radio runs changes nothing).
        panels = []
        end = time.monotonic() + 60
        while time.monotonic() < end and len(panels) < 3:
            if not panels:
                subprocess.run(["xdotool", "mousemove", "--window", settings, "272", "94", "click", "1"])
            for _ in range(60):
                panels = panel_windows(tm.pid)
                if len(panels) >= 3:
                    break
                time.sleep(0.2)
        for ident, r in robots.items():
            ossend(r, "00")  # clear
            for piece in picture_rows(4 + 3 * ident):
                ossend(r, hexs(piece))
            ossend(r, "07" + hexs(b"Robot %d\n" % ident) + "00")
            ossend(r, "07" + hexs(b"on the ring") + "00")
            ossend(r, "080700" + hexs(b"Go") + "00")  # menu line
            ossend(r, "080704" + hexs(b"Stop") + "00")
        time.sleep(3)
        # No window manager places the windows: lay them out side by side.
        subprocess.run(["xdotool", "windowmove", settings, "10", "300"])
        for i, w in enumerate(panels):
            subprocess.run(["xdotool", "windowmove", w, str(10 + 220 * i), "10"])
        time.sleep(1)
        subprocess.run(["import", "-window", "root", "-crop", "700x560+0+0", "+repage",
                        os.path.join(OUT, "telemast.png")])
        st = robots[1].status()
        print("ring status seen by the master: master=%s active=%s" % (st[0], sorted(st[1])) if st else "no status")
        print("panels open at the PC: %d" % len(panels))
    finally:
        tm.terminate()
        tm.wait(5)
        ring.close()


if __name__ == "__main__":
    main()
