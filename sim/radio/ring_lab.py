"""Small lab for real radio rings: an air hub joining pseudo-terminals and
radio stations on them, each a process whose output lines are collected.
They end with the program that uses the lab, also when a signal ends it
(testkit/children.py)."""
import os
import re
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testkit"))
import children  # noqa: E402


class Proc:
    def __init__(self, name, argv, env=None):
        self.name = name
        self.lines = []
        self.times = []  # monotonic arrival time of each line
        self.cond = threading.Condition()
        self.p = children.track(subprocess.Popen(argv, stdin=subprocess.PIPE,
                                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                                 text=True, bufsize=1, env=env, errors="replace"))
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.p.stdout:
            with self.cond:
                self.lines.append(line.rstrip("\n"))
                self.times.append(time.monotonic())
                self.cond.notify_all()

    def wait_for(self, pattern, timeout, start=0):
        """Index and match of the first line from `start` matching pattern."""
        rx = re.compile(pattern)
        end = time.monotonic() + timeout
        with self.cond:
            i = start
            while True:
                while i < len(self.lines):
                    m = rx.search(self.lines[i])
                    if m:
                        return i, m
                    i += 1
                left = end - time.monotonic()
                if left <= 0 or (self.p.poll() is not None and i >= len(self.lines)):
                    return None, None
                self.cond.wait(min(left, 0.2))

    def send(self, cmd):
        try:
            self.p.stdin.write(cmd + "\n")
            self.p.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def grep_times(self, pattern):
        rx = re.compile(pattern)
        with self.cond:
            return [t for t, l in zip(self.times, self.lines) if rx.search(l)]

    def grep(self, pattern):
        rx = re.compile(pattern)
        with self.cond:
            return [l for l in self.lines if rx.search(l)]

    def _ask_status(self, pattern, timeout):
        """Sends `status` and waits for its line that matches pattern: the
        match, or None."""
        with self.cond:
            start = len(self.lines)
        self.send("status")
        return self.wait_for(pattern, timeout, start)[1]

    def status(self, timeout=5):
        """The ring map as (master, set of active ids, mode)."""
        m = self._ask_status(r"^status master=(-?\d+) active=(\S+) mode=(\w+)", timeout)
        if not m:
            return None
        active = set() if m.group(2) == "-" else {int(x) for x in m.group(2).split(",")}
        return int(m.group(1)), active, m.group(3)

    def drops(self, timeout=5):
        """Messages for the station that it heard but did not deliver, by
        cause, as a dict (full, held, long, cut, flushed); None when it does
        not answer."""
        m = self._ask_status(r"^drops ((?:\w+=\d+ ?)+)$", timeout)
        if not m:
            return None
        return {k: int(v) for k, v in (f.split("=") for f in m.group(1).split())}

    def kill(self, sig=signal.SIGKILL):
        children.end(self.p, sig)
        self.reader.join(2)  # its last lines, such as the hub's stats

    def tail(self, n=25):
        with self.cond:
            return "\n".join("  %s| %s" % (self.name, l) for l in self.lines[-n:])


class Ring:
    def __init__(self, bindir, ports, baud=115200, hub_args=()):
        self.bindir = bindir
        self.baud = baud
        self.procs = []
        self.hub = Proc("hub", [os.path.join(bindir, "radio_airhub"), "--ports", str(ports),
                                "--baud", str(baud)] + list(hub_args))
        self.procs.append(self.hub)
        self.paths = {}
        for k in range(1, ports + 1):
            _, m = self.hub.wait_for(r"^port %d (\S+)" % k, 5)
            if not m:
                raise RuntimeError("air hub did not start:\n" + self.hub.tail())
            self.paths[k] = m.group(1)
        self.hub.wait_for("^ready", 5)

    def station(self, ident, port, debug=0, retry=True):
        env = dict(os.environ)
        env["PCRADIO_COM1"] = self.paths[port]
        speed = {9600: 0, 19200: 1, 38400: 2, 57600: 3, 115200: 4, 230400: 5, 460800: 6,
                 921600: 7}[self.baud]
        argv = [os.path.join(self.bindir, "radio_station"), "--id", str(ident), "--com", "1",
                "--speed", str(speed), "--debug", str(debug)]
        if retry:
            argv.append("--retry")
        p = Proc("st%d" % ident, argv, env)
        p.started = time.monotonic()
        self.procs.append(p)
        return p

    def close(self):
        for p in reversed(self.procs):
            if p.p.poll() is None:
                p.send("quit")
        time.sleep(0.2)
        for p in reversed(self.procs):
            p.kill(signal.SIGTERM)

    def dump(self):
        return "\n".join(p.tail() for p in self.procs)
