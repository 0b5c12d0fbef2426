#!/usr/bin/env python3
"""Telemast as a process: it starts on a simulated ring when Start is clicked,
and SIGTERM or SIGINT end it with exit code 0, before and after Start."""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ["VX_SOURCE_DIR"], "sim", "radio"))
from ring_lab import Ring, children  # noqa: E402

BIN = os.environ["VX_BIN"]
failures = []
checks = []


def check(cond, what):
    checks.append(what)
    print(("ok   " if cond else "FAIL ") + what)
    if not cond:
        failures.append(what)


def window_of(pid, title, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        r = subprocess.run(["xdotool", "search", "--pid", str(pid), "--name", title],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            return ids[0]
        time.sleep(0.1)
    return None


def start_telemast(port_path):
    env = dict(os.environ, PCRADIO_COM1=port_path)
    return children.track(subprocess.Popen([os.path.join(BIN, "telemast")], env=env,
                                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                           text=True))


def ends_cleanly(p, sig, what):
    p.send_signal(sig)
    try:
        rc = p.wait(5)
    except subprocess.TimeoutExpired:
        p.kill()
        rc = "hung"
    check(rc == 0, "%s ends with exit code 0 (got %s)" % (what, rc))


def main():
    ring = Ring(BIN, 2)
    try:
        # Before any Start: only the settings window, waiting for events.
        p = start_telemast(ring.paths[1])
        check(window_of(p.pid, "Zentor Remote Control") is not None, "settings window shown")
        ends_cleanly(p, signal.SIGTERM, "SIGTERM before Start")

        master = ring.station(1, 2)
        _, m = master.wait_for(r"^init 0", 15)
        check(m is not None, "master robot up")
        p = start_telemast(ring.paths[1])
        win = window_of(p.pid, "Zentor Remote Control")
        subprocess.run(["xdotool", "mousemove", "--window", win, "272", "94", "click", "1"])
        joined = False
        end = time.monotonic() + 15
        while time.monotonic() < end and not joined:
            st = master.status()
            joined = st is not None and 0 in st[1]
            time.sleep(0.3)
        check(joined, "station 0 joined the ring after Start")
        panel = window_of(p.pid, "KibConsole v6.1")
        check(panel is not None, "the robot's panel opened by itself")
        ends_cleanly(p, signal.SIGINT, "SIGINT in the main loop")
        out = p.stdout.read()
        check("ERROR" not in out, "no error lines: %r" % out[-200:])
    finally:
        ring.close()
    print("%d passed, %d failed" % (len(checks) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
