#!/usr/bin/env python3
"""ferrix run for real: over pseudo-terminal pairs that the test holds (the
test is the controller end), with socat as the far end, and with a shim that
gives the pty modem lines and records their changes for the IRmate set-up,
and gives it a transmit-queue count for an interrupted send.

    test_ferrix_tool.py [--shim PATH] [unittest names...]
"""
import argparse
import fcntl
import os
import re
import signal
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testkit"))
import children  # noqa: E402

BIN = os.path.join(os.environ.get("VX_BIN", "build/bin"), "ferrix")
SHIM = None
ALL_BYTES = bytes(range(256))


class Pty:
    """A pty pair; the test keeps both ends open, so the master never sees a
    hang-up between two ferrix runs. ferrix opens `path`."""

    def __init__(self):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass

    def attrs(self):
        # On Linux a master reports its slave's settings: what ferrix set.
        return termios.tcgetattr(self.master)


class Collector(threading.Thread):
    """Reads an fd in the background until told to stop (or end of data)."""

    def __init__(self, fd):
        super().__init__(daemon=True)
        self.fd, self.data, self.stop_flag = fd, bytearray(), False
        self.cond = threading.Condition()
        self.start()

    def run(self):
        import select
        while not self.stop_flag:
            r, _, _ = select.select([self.fd], [], [], 0.05)
            if not r:
                continue
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            with self.cond:
                self.data += chunk
                self.cond.notify_all()

    def wait_for(self, pattern, timeout=10.0):
        end = time.monotonic() + timeout
        with self.cond:
            while pattern not in self.data:
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.cond.wait(left)
        return True

    def wait_len(self, n, timeout=10.0):
        end = time.monotonic() + timeout
        with self.cond:
            while len(self.data) < n and time.monotonic() < end:
                self.cond.wait(0.05)
        return bytes(self.data)

    def finish(self, quiet=0.3):
        """Waits until nothing arrived for `quiet` seconds, then stops."""
        last = -1
        while last != len(self.data):
            last = len(self.data)
            time.sleep(quiet)
        self.stop_flag = True
        self.join()
        return bytes(self.data)


def progress(percentages):
    return b"".join(b"Starting download: %d%%\r" % p for p in percentages) + b"\n"


class Base(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.pty = Pty()

    def tearDown(self):
        self.pty.close()
        self.tmp.cleanup()

    def path(self, name):
        return os.path.join(self.tmp.name, name)

    def write_file(self, name, data):
        p = self.path(name)
        with open(p, "wb") as f:
            f.write(data)
        return p

    def run_ferrix(self, args, env=None, timeout=30):
        return subprocess.run([BIN] + args, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout, env=env)

    def download(self, data, extra=()):
        src = self.write_file("send.bin", data)
        far = Collector(self.pty.master)
        r = self.run_ferrix(["-c", self.pty.path] + list(extra) + [src])
        return r, far.finish()

    def shim_env(self, **extra):
        """ferrix's environment with the line shim loaded; it logs to lines.log."""
        return dict(os.environ, LD_PRELOAD=SHIM, LINE_SHIM_LOG=self.path("lines.log"), **extra)

    def start(self, args, first, stdin=subprocess.DEVNULL, controlling=False, **popen):
        """Starts ferrix on the pty and waits for its first progress line."""
        def take_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
        proc = children.track(subprocess.Popen(
            [BIN, "-c", self.pty.path] + args, stdin=stdin, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, preexec_fn=take_terminal if controlling else None, **popen))
        out = Collector(proc.stdout.fileno())
        self.assertTrue(out.wait_for(first), out.data)
        return proc, out

    def start_upload(self, args, stdin, controlling=False):
        return self.start(args, b"Starting upload: 0 Bytes\r", stdin, controlling)

    def end(self, proc, out, timeout=10):
        rc = proc.wait(timeout=timeout)
        err = proc.stderr.read()
        data = out.finish(0.05)
        proc.stdout.close()
        proc.stderr.close()
        return rc, data, err


class Options(Base):
    """Messages, the stream they go to and the exit code, for each option."""

    def test_table(self):
        send = self.write_file("send.bin", b"xyz")
        usage_head = b"Ferrix 1.3 for Windows\nUsage: %s [OPTIONS] <FILE>\n\n" % BIN.encode()
        missing = self.path("no/such/file")
        pty = self.pty.path
        cases = [
            # args, stdout, stderr (start), exit code
            ([], b"", usage_head, 1),
            (["-c"], b"", b"Device name missing\n", 1),
            (["-b"], b"", b"Baud rate missing\n", 1),
            (["-q", send], b"", b"Unknown option: -q\n", 1),
            ([send, "-rNULL"], b"", b"Unknown option: -rNULL\n", 1),
            (["-c", pty, "-r"], b"", usage_head, 1),
            (["-c", pty, "-b", "fast", send], b"", b"Illegal baud rate (0)\n", 1),
            (["-c", pty, "-b", "300", send], b"", b"Illegal baud rate (300)\n", 1),
            (["-c", pty, "-b", "99999999999999999999", send], b"",
             b"Illegal baud rate (9223372036854775807)\n", 1),
            # The port is checked before the baud rate.
            (["-c", self.path("nodev"), "-b", "300", send], b"",
             b"Could not open device %s\n" % self.path("nodev").encode(), 1),
            (["-c", "COM4097", send], b"", b"Could not open device COM4097\n", 1),
            (["-c", "/dev/null", send], b"", b"Serial initialization failed\n", 1),
            (["-c", pty, missing], b"", b"Could not open file %s\n" % missing.encode(), 1),
            (["-c", pty, "-r", missing], b"", b"Could not open file %s\n" % missing.encode(), 1),
            (["-c", pty, self.tmp.name], b"",
             b"Could not determine size of file %s\n" % self.tmp.name.encode(), 1),
            # No modem lines on a pty: the IRmate cannot be reached.
            (["-c", pty, "-irmate", send], b"Initializing IRmate...\n",
             b"Could not access RTS/DTR lines\n", 1),
            (["-c", pty, "-b", "19200", "-nohandshake", send], progress([33, 66, 100]), b"", 0),
        ]
        for args, out, err, code in cases:
            with self.subTest(args=args):
                before = self.pty.attrs()
                far = Collector(self.pty.master)
                r = self.run_ferrix(args)
                far.finish(0.05)
                self.assertEqual(code, r.returncode, r.stderr)
                self.assertEqual(out, r.stdout)
                self.assertTrue(r.stderr.startswith(err), r.stderr)
                if err and r.stderr != err:
                    self.assertEqual(usage_head, err)  # only the usage text goes on
                # Failed after the set-up or done: the port is as it was.
                self.assertEqual(before, self.pty.attrs())

    @unittest.skipUnless(SHIM or "--shim" in sys.argv, "needs the line shim")
    def test_port_set_up_before_file_is_opened(self):
        self.assertEqual(termios.B38400, self.pty.attrs()[5])  # a new pty's speed
        r = self.run_ferrix(["-c", self.pty.path, "-b", "2400", self.path("no/file")],
                            env=self.shim_env())
        self.assertEqual(1, r.returncode)
        # Set to 2400 baud although the file is missing, then put back.
        speeds = [v for _, k, v in read_events(self.path("lines.log")) if k == "SPEED"]
        self.assertEqual(["2400 1", "38400 0"], speeds)

    def test_second_ferrix_on_same_device(self):
        proc, out = self.start_upload(["-r", self.path("up.bin")], subprocess.PIPE)
        second = self.run_ferrix(["-c", self.pty.path, self.write_file("s", b"a")])
        self.assertEqual(1, second.returncode)
        self.assertEqual(b"Could not open device %s\n" % self.pty.path.encode(), second.stderr)
        self.assertEqual(b"", second.stdout)
        proc.stdin.write(b"k")
        proc.stdin.flush()
        proc.stdin.close()
        rc, _, err = self.end(proc, out)
        self.assertEqual((0, b""), (rc, err))


class Download(Base):
    def test_all_byte_values_and_progress(self):
        cases = [
            (b"", b"\n"),
            (b"abc", progress([33, 66, 100])),
            (ALL_BYTES, None),
            (ALL_BYTES * 4, None),  # 1024 bytes
            (bytes(reversed(ALL_BYTES)) * 400, progress(range(101))),  # 102400 bytes
        ]
        for data, expected in cases:
            with self.subTest(size=len(data)):
                r, arrived = self.download(data)
                self.assertEqual((0, b""), (r.returncode, r.stderr))
                self.assertEqual(data, arrived)
                if expected is None:
                    shown = [int(x[:-1]) for x in
                             r.stdout[:-1].replace(b"Starting download: ", b"").split(b"\r") if x]
                    self.assertEqual(sorted(set(shown)), shown)  # each value once, rising
                    self.assertEqual(100, shown[-1])
                    self.assertEqual(len(data) >= 100, shown == list(range(101)))
                else:
                    self.assertEqual(expected, r.stdout)

    def test_thousand_bytes_show_every_percentage_once(self):
        r, arrived = self.download(bytes(1000))
        self.assertEqual(progress(range(101)), r.stdout)
        self.assertEqual(bytes(1000), arrived)


class Upload(Base):
    def feed(self, data):
        os.write(self.pty.master, data)

    def test_all_byte_values_until_key(self):
        out_file = self.path("up.bin")
        r, w = os.pipe()
        proc, out = self.start_upload(["-r", out_file], r)
        self.feed(ALL_BYTES)
        self.assertTrue(out.wait_for(b"Starting upload: 256 Bytes\r"))
        os.write(w, b"kz")
        rc, text, err = self.end(proc, out)
        self.assertEqual((0, b""), (rc, err))
        expected = (b"Press key to stop upload.\nStarting upload: 0 Bytes\r"
                    + b"".join(b"Starting upload: %d Bytes\r" % n for n in range(1, 257)) + b"\n")
        self.assertEqual(expected, text)
        with open(out_file, "rb") as f:
            self.assertEqual(ALL_BYTES, f.read())
        # Exactly one key was taken; the next byte is still there.
        self.assertEqual(b"z", os.read(r, 10))
        os.close(r)
        os.close(w)

    def test_null_mode_stops_at_first_zero_and_end_of_input_is_no_key(self):
        out_file = self.path("up.bin")
        proc, out = self.start_upload(["-r", "NULL", out_file], subprocess.DEVNULL)
        time.sleep(1.3)  # stdin at end of input all the while: no key
        self.assertIsNone(proc.poll())
        payload = bytes(range(1, 256))
        self.feed(payload + b"\x00" + b"after")
        rc, text, err = self.end(proc, out)
        self.assertEqual((0, b""), (rc, err))
        self.assertTrue(text.endswith(b"Starting upload: 255 Bytes\r\nEOF detected, closing file...\n\n"), text)
        with open(out_file, "rb") as f:
            self.assertEqual(payload, f.read())

    def test_terminal_key_ends_and_terminal_is_restored(self):
        # The terminal on standard input, once as ferrix's controlling
        # terminal (ferrix in its foreground) and once as a plain redirection.
        for controlling in (True, False):
            with self.subTest(controlling=controlling):
                term = Pty()
                try:
                    before = termios.tcgetattr(term.slave)
                    proc, out = self.start_upload(["-r", self.path("up.bin")], term.slave,
                                                  controlling)
                    self.feed(b"\x00\x01")
                    self.assertTrue(out.wait_for(b"Starting upload: 2 Bytes\r"))
                    # While it runs, keys come one at a time and unechoed.
                    during = termios.tcgetattr(term.slave)
                    self.assertFalse(during[3] & (termios.ICANON | termios.ECHO))
                    os.write(term.master, b"q")
                    rc, _, err = self.end(proc, out)
                    self.assertEqual((0, b""), (rc, err))
                    self.assertEqual(before, termios.tcgetattr(term.slave))
                    with open(self.path("up.bin"), "rb") as f:
                        self.assertEqual(b"\x00\x01", f.read())
                finally:
                    term.close()

    def test_closed_standard_streams_never_reach_the_port(self):
        # Started with stdin, stdout closed: the port must not take their
        # places (port bytes taken as keys, progress text sent down the line).
        out_file = self.path("up.bin")
        proc = children.track(subprocess.Popen(
            ["sh", "-c", 'exec "$0" "$@" <&- >&-', BIN, "-c", self.pty.path, "-r", "NULL",
             out_file], stderr=subprocess.PIPE))
        far = Collector(self.pty.master)
        time.sleep(0.5)
        self.feed(b"abc\x00")
        self.assertEqual(0, proc.wait(timeout=10))
        self.assertEqual(b"", proc.stderr.read())
        proc.stderr.close()
        self.assertEqual(b"", far.finish(0.1))
        with open(out_file, "rb") as f:
            self.assertEqual(b"abc", f.read())
        r = subprocess.run(["sh", "-c", 'exec "$0" "$@" >&-', BIN, "-c", self.pty.path,
                            self.write_file("s.bin", b"xyz")], capture_output=True, timeout=10)
        self.assertEqual((0, b""), (r.returncode, r.stderr))
        far = Collector(self.pty.master)
        self.assertEqual(b"xyz", far.finish(0.1))

    def test_terminal_restored_after_error_and_signal(self):
        for how in ("hangup", "signal"):
            with self.subTest(how=how):
                term = Pty()
                try:
                    before = termios.tcgetattr(term.slave)
                    proc, out = self.start_upload(["-r", self.path("up.bin")], term.slave)
                    self.feed(b"abc")
                    self.assertTrue(out.wait_for(b"Starting upload: 3 Bytes\r"))
                    if how == "hangup":
                        self.pty.close()  # the controller end goes away
                        rc, _, err = self.end(proc, out, timeout=5)
                        self.assertEqual((1, b"Serial read failed\n"), (rc, err))
                        self.pty = Pty()
                    else:
                        proc.send_signal(signal.SIGTERM)
                        rc, _, err = self.end(proc, out)
                        self.assertEqual(1, rc, err)
                        self.assertTrue(err.startswith(b"Upload interrupted: 3 Bytes"), err)
                    self.assertEqual(before, termios.tcgetattr(term.slave))
                finally:
                    term.close()

    def test_file_write_error_is_reported(self):
        r, w = os.pipe()
        proc, out = self.start_upload(["-r", "/dev/full"], r)
        self.feed(b"data")
        self.assertTrue(out.wait_for(b"Starting upload: 4 Bytes\r"))
        os.write(w, b"k")
        rc, _, err = self.end(proc, out)
        self.assertEqual((1, b"Could not write file /dev/full\n"), (rc, err))
        os.close(r)
        os.close(w)


class PortSettings(Base):
    def test_settings_seen_from_the_other_side(self):
        """ferrix's settings while it transfers; the port's own once it is done."""
        data = bytes(reversed(ALL_BYTES)) * 320  # 80 KB: more than the pty takes unread
        src = self.write_file("send.bin", data)
        cases = [
            ([], termios.B115200, True),
            (["-b", "9600", "-nohandshake"], termios.B9600, False),
            (["-b", "2400"], termios.B2400, True),
            (["-b", "38400", "-r", "NULL"], termios.B38400, True),
        ]
        for args, speed, handshake in cases:
            with self.subTest(args=args):
                # Start from cooked settings with software flow control on.
                a = self.pty.attrs()
                a[0] |= termios.IXON | termios.IXOFF | termios.ICRNL
                a[1] |= termios.OPOST
                a[3] |= termios.ICANON | termios.ECHO | termios.ISIG
                termios.tcsetattr(self.pty.slave, termios.TCSANOW, a)
                before = self.pty.attrs()
                if "-r" in args:
                    proc, out = self.start_upload(args + [self.path("up.bin")], subprocess.DEVNULL)
                    during = self.pty.attrs()
                    os.write(self.pty.master, b"\x00")
                    far = None
                else:
                    # The far end reads nothing yet: ferrix waits, its settings in force.
                    proc, out = self.start(args + [src], b"Starting download: 0%\r")
                    during = self.pty.attrs()
                    far = Collector(self.pty.master)
                rc, _, err = self.end(proc, out)
                self.assertEqual((0, b""), (rc, err))
                if far:
                    self.assertTrue(far.finish(0.1) == data, "sent bytes changed")
                self.assertEqual(before, self.pty.attrs())
                iflag, oflag, cflag, lflag, ispeed, ospeed, cc = during
                self.assertEqual((speed, speed), (ispeed, ospeed))
                self.assertEqual(termios.CS8, cflag & termios.CSIZE)
                self.assertFalse(cflag & (termios.PARENB | termios.CSTOPB))
                self.assertTrue(cflag & termios.CLOCAL and cflag & termios.CREAD)
                self.assertEqual(handshake, bool(cflag & termios.CRTSCTS))
                self.assertFalse(iflag & (termios.IXON | termios.IXOFF | termios.ICRNL
                                          | termios.ISTRIP | termios.PARMRK))
                self.assertFalse(oflag & termios.OPOST)
                self.assertFalse(lflag & (termios.ICANON | termios.ECHO | termios.ISIG
                                          | termios.IEXTEN))


class Interrupt(Base):
    """SIGINT, SIGTERM or SIGHUP end a transfer, or the set-up before it,
    cleanly: every byte read from the port is in the file, the port has its
    old settings back, exit code 1 and one line."""

    def cook_port(self):
        a = self.pty.attrs()
        a[0] |= termios.ICRNL | termios.IXON
        a[1] |= termios.OPOST
        a[3] |= termios.ICANON | termios.ECHO | termios.ISIG
        termios.tcsetattr(self.pty.slave, termios.TCSANOW, a)
        return self.pty.attrs()

    def test_receive_keeps_every_byte(self):
        data = ALL_BYTES * 40  # 10240 bytes, more than one stdio buffer
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                before = self.cook_port()
                out_file = self.path("up.bin")
                proc, out = self.start_upload(["-r", out_file], subprocess.DEVNULL)
                os.write(self.pty.master, data)
                self.assertTrue(out.wait_for(b"Starting upload: 10240 Bytes\r"))
                proc.send_signal(sig)
                rc, text, err = self.end(proc, out)
                self.assertEqual(1, rc, err)
                self.assertEqual(b"Upload interrupted: 10240 Bytes stored in %s\n" % out_file.encode(), err)
                self.assertTrue(text.endswith(b"Starting upload: 10240 Bytes\r\n"), text[-60:])
                with open(out_file, "rb") as f:
                    self.assertTrue(f.read() == data, "received bytes lost")
                self.assertEqual(before, self.pty.attrs())

    def wait_until_port_full(self, quiet=0.2, timeout=10.0):
        """Until ferrix writes no more: the shim logs no write for `quiet` s."""
        log, size, end = self.path("lines.log"), -1, time.monotonic() + timeout
        while size != os.path.getsize(log) and time.monotonic() < end:
            size = os.path.getsize(log)
            time.sleep(quiet)

    @unittest.skipUnless(SHIM or "--shim" in sys.argv, "needs the line shim")
    def test_send_stuck_on_a_full_port(self):
        # Nobody reads the far end: ferrix waits for room until the signal.
        # The far end's reader has taken in its first few KB, which stay
        # readable; the rest it holds is dropped when ferrix flushes the
        # port. The shim makes the pty report those as a UART's queue.
        # The last row signals in the IRmate set-up instead, with the port
        # at 9600 baud: the shim holds ferrix at the reset pulse.
        src = self.write_file("send.bin", bytes(1 << 20))
        cases = [(sig, [], b"Starting download: 0%\r", None)
                 for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)]
        cases.append((signal.SIGINT, ["-irmate"], b"Initializing IRmate...\n", "LINES -DTR"))
        for sig, extra, first, stop in cases:
            with self.subTest(signal=sig.name, args=extra):
                before = self.cook_port()
                env = self.shim_env(LINE_SHIM_PEER_FD=str(self.pty.master),
                                    LINE_SHIM_STOP=stop or "")
                proc, out = self.start(["-nohandshake"] + extra + [src], first,
                                       env=env, pass_fds=(self.pty.master,))
                if stop:
                    os.waitid(os.P_PID, proc.pid, os.WSTOPPED | os.WEXITED | os.WNOWAIT)
                else:
                    self.wait_until_port_full()
                proc.send_signal(sig)
                os.kill(proc.pid, signal.SIGCONT)
                rc, _, err = self.end(proc, out)
                self.assertEqual(1, rc, err)
                sent = re.fullmatch(rb"Download interrupted after (\d+) of 1048576 Bytes\n", err)
                self.assertTrue(sent, err)
                # Counted as sent: what the far end can read, not what was dropped.
                arrived = Collector(self.pty.master).finish(0.1)
                self.assertEqual(len(arrived), int(sent.group(1)))
                self.assertEqual(before, self.pty.attrs())


def read_events(path):
    events = []
    with open(path) as f:
        for line in f:
            t, kind, rest = line.rstrip("\n").split(" ", 2)
            events.append((int(t) / 1000.0, kind, rest))  # milliseconds
    return events


@unittest.skipUnless(SHIM or "--shim" in sys.argv, "needs the line shim")
class Irmate(Base):
    def run_irmate(self, baud):
        far = Collector(self.pty.master)
        r = self.run_ferrix(["-c", self.pty.path, "-irmate", "-b", baud,
                             self.write_file("s.bin", b"\x55\xaa")], env=self.shim_env())
        return r, far.finish(0.1), read_events(self.path("lines.log"))

    def reset_steps(self, events):
        """The reset begins at the first raise after the 9600-baud set-up
        (configure itself holds RTS and DTR on with one raise of both)."""
        kinds = [(k, v) for _, k, v in events]
        self.assertEqual(("SPEED", "9600 0"), kinds[0])
        self.assertEqual(("LINES", "+RTS,DTR"), kinds[1])  # held on by the set-up
        return events[2:]

    def assert_gap(self, a, b, at_least, what):
        gap = b[0] - a[0]
        self.assertGreaterEqual(gap, at_least - 0.2, what)  # clock granularity
        self.assertLess(gap, at_least + 400, what)  # generous: busy CI machines

    def test_legal_rate(self):
        r, arrived, events = self.run_irmate("57600")
        self.assertEqual((0, b""), (r.returncode, r.stderr))
        self.assertTrue(r.stdout.startswith(b"Initializing IRmate...\n"))
        self.assertEqual(b"\x01\x55\xaa", arrived)  # speed code 1, then the file
        steps = self.reset_steps(events)
        names = [(k, v) for _, k, v in steps]
        self.assertEqual([("LINES", "+RTS"), ("LINES", "+DTR"),   # raise both
                          ("LINES", "-DTR"), ("LINES", "+DTR"),   # reset pulse
                          ("LINES", "-RTS"), ("WRITE", "01"),     # speed code, RTS low
                          ("LINES", "+RTS"),
                          ("SPEED", "57600 0"), ("LINES", "+RTS,DTR"),  # no CTS flow
                          ("WRITE", "55"), ("WRITE", "aa"),
                          ("SPEED", "38400 0")], names)  # the pty's own settings back
        rts_up, dtr_up, dtr_down, dtr_up2, rts_down, code, rts_up2 = steps[:7]
        self.assertLess(dtr_up[0] - rts_up[0], 50, "RTS and DTR raised together")
        self.assert_gap(dtr_up, dtr_down, 100, "power-up wait")
        self.assert_gap(dtr_down, dtr_up2, 2, "reset pulse")
        self.assert_gap(dtr_up2, rts_down, 2, "after reset")
        self.assert_gap(rts_down, code, 2, "RTS low before code")
        self.assert_gap(code, rts_up2, 100, "code taken")

    def test_illegal_rate(self):
        r, arrived, events = self.run_irmate("300")
        self.assertEqual(1, r.returncode)
        self.assertEqual(b"Illegal baud rate (300)\n", r.stderr)
        self.assertEqual(b"Initializing IRmate...\n", r.stdout)
        self.assertEqual(b"", arrived)  # no code byte
        steps = self.reset_steps(events)
        names = [(k, v) for _, k, v in steps]
        # The reset runs whole; no line changes after it, no code, no speed
        # change but the port's own settings put back.
        self.assertEqual([("LINES", "+RTS"), ("LINES", "+DTR"),
                          ("LINES", "-DTR"), ("LINES", "+DTR"), ("SPEED", "38400 0")], names)
        self.assert_gap(steps[1], steps[2], 100, "power-up wait")
        self.assert_gap(steps[2], steps[3], 2, "reset pulse")


class Socat(unittest.TestCase):
    """1 MB to socat holding the pty's master: arrives byte for byte."""

    def test_one_megabyte(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "send.bin")
            dst = os.path.join(tmp, "arrived.bin")
            link = os.path.join(tmp, "tty")
            data = os.urandom(1 << 20)
            with open(src, "wb") as f:
                f.write(data)
            far = children.track(subprocess.Popen(
                ["socat", "-u", "PTY,raw,echo=0,wait-slave,link=" + link, "CREATE:" + dst]))
            try:
                for _ in range(100):
                    if os.path.exists(link):
                        break
                    time.sleep(0.05)
                r = subprocess.run([BIN, "-c", link, "-nohandshake", src], capture_output=True,
                                   stdin=subprocess.DEVNULL, timeout=120)
                self.assertEqual((0, b""), (r.returncode, r.stderr))
                self.assertTrue(r.stdout.endswith(b"Starting download: 100%\r\n"))
                far.wait(timeout=30)
            finally:
                if far.poll() is None:
                    far.kill()
                    far.wait()
            with open(dst, "rb") as f:
                self.assertTrue(f.read() == data, "1 MB arrived changed")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--shim")
    opts, rest = parser.parse_known_args()
    SHIM = opts.shim
    children.guard()  # an interrupted run ends ferrix and socat with it
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
