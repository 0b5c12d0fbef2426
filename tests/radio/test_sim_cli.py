#!/usr/bin/env python3
"""Command lines of the two radio simulators: the usage text on request and
on a wrong argument, and the air hub's --link folder.

usage: test_sim_cli.py BINDIR"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "testkit"))
import children  # noqa: E402

BIN = sys.argv[1]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(prog, args, timeout=5):
    """The finished run; one still running after timeout is killed and
    reported with returncode 0 and its output so far, as a failure to end."""
    try:
        return subprocess.run([os.path.join(BIN, prog)] + args, capture_output=True, text=True,
                              timeout=timeout)
    except subprocess.TimeoutExpired as e:
        out = e.stdout.decode() if isinstance(e.stdout, bytes) else (e.stdout or "")
        err = e.stderr.decode() if isinstance(e.stderr, bytes) else (e.stderr or "")
        return subprocess.CompletedProcess(e.cmd, 0, out + "[still running]", err)


def help_and_wrong_arguments():
    for prog in ("radio_airhub", "radio_station"):
        for flag in ("-h", "--help"):
            r = run(prog, [flag])
            check(r.returncode == 0, "%s %s exits 0 (got %d)" % (prog, flag, r.returncode))
            check(r.stdout.startswith("usage: " + prog), "%s %s prints the usage" % (prog, flag))
    # None of these may start anything: no port line, no "ready", no "init".
    wrong = [
        ("radio_airhub", ["--bogus"]),
        ("radio_airhub", ["--ports"]),
        ("radio_airhub", ["--ports", "x"]),
        ("radio_airhub", ["--ports", "3x"]),
        ("radio_airhub", ["--ports", "17"]),
        ("radio_airhub", ["--baud", "100"]),
        ("radio_airhub", ["--ber", "1.5"]),
        ("radio_airhub", ["--loss", "-0.1"]),
        ("radio_airhub", ["--seed", "-1"]),
        ("radio_airhub", ["stray"]),
        ("radio_airhub", ["--link", ""]),
        ("radio_station", []),
        ("radio_station", ["--bogus", "--id", "1"]),
        ("radio_station", ["--id", "one"]),
        ("radio_station", ["--id", "-1"]),
        ("radio_station", ["--id", "1", "--com", "0"]),
        ("radio_station", ["--id", "1", "--speed", "4k"]),
        ("radio_station", ["--id", "1", "stray"]),
    ]
    for prog, args in wrong:
        r = run(prog, args)
        what = "%s %s" % (prog, " ".join(args))
        check(r.returncode != 0, what + ": non-zero exit")
        check("usage: " + prog in r.stderr, what + ": usage on standard error")
        check(r.stdout == "", what + ": nothing on standard output (got %r)" % r.stdout)


def link_into_missing_folder(tmp):
    folder = os.path.join(tmp, "missing", "air")
    hub = children.track(subprocess.Popen(
        [os.path.join(BIN, "radio_airhub"), "--ports", "3", "--link", folder],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
    try:
        lines = [hub.stdout.readline().strip() for _ in range(4)]
        check(lines[3] == "ready", "hub ready with a missing --link folder (got %r)" % lines)
        for k in range(1, 4):
            want = "port %d " % k
            path = lines[k - 1][len(want):] if lines[k - 1].startswith(want) else None
            link = os.path.join(folder, "com%d" % k)
            check(path and os.path.islink(link) and os.readlink(link) == path,
                  "%s links to port %d's device %s" % (link, k, path))
    finally:
        hub.send_signal(signal.SIGTERM)
        out, err = hub.communicate(timeout=10)
    check(out.startswith("stats "), "hub ends with its stats line")
    check(err == "", "hub with --link says nothing on standard error (got %r)" % err)


def link_folder_impossible(tmp):
    plain = os.path.join(tmp, "plain")
    open(plain, "w").close()
    r = run("radio_airhub", ["--ports", "2", "--link", os.path.join(plain, "air")])
    check(r.returncode != 0, "hub fails when the --link folder cannot be made")
    check("ready" not in r.stdout, "no 'ready' after failing links (got %r)" % r.stdout)
    check(plain in r.stderr, "the error names the folder (got %r)" % r.stderr)
    # A link name taken by a folder cannot be replaced.
    taken = os.path.join(tmp, "taken")
    os.makedirs(os.path.join(taken, "com2"))
    r = run("radio_airhub", ["--ports", "2", "--link", taken])
    check(r.returncode != 0 and "ready" not in r.stdout, "hub fails when a link cannot be made")
    check(os.path.join(taken, "com2") in r.stderr, "the error names the link (got %r)" % r.stderr)


def main():
    children.guard()  # an interrupted run ends the program it waits for
    tmp = tempfile.mkdtemp(prefix="radio_cli_")
    try:
        help_and_wrong_arguments()
        link_into_missing_folder(tmp)
        link_folder_impossible(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
