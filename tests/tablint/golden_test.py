#!/usr/bin/env python3
"""Golden tests of the tablint program.

Every case of cases.py is written as an S-record file (by srec_cat, objcopy or
by hand), tablint runs on it with each option set, and its standard output and
exit code must equal the file in golden/. The command-line cases run here too.

  golden_test.py                 run every case
  golden_test.py --valgrind      run only the hostile cases, under valgrind
  golden_test.py --update        rewrite golden/ (review the diff before committing)
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import cases  # noqa: E402

GOLDEN = os.path.join(HERE, "golden")
TABLINT = os.path.join(os.environ.get("VX_BIN", os.path.join(HERE, "../../build/bin")), "tablint")

# The files that lead the program outside its data unless it stops itself.
HOSTILE = {"dir-ffffffff", "dir-zero", "dir-last-byte", "no-end-entry", "records-outside",
           "unterminated-names", "short-header", "below-first", "beyond-buffer", "short-count",
           "odd-line", "empty-file", "no-s0", "findings"}

VALGRIND = ["valgrind", "-q", "--error-exitcode=99", "--leak-check=full",
            "--errors-for-leak-kinds=definite"]


def run(args, cwd, wrapper=(), shell_prefix=None):
    # The program is called as "tablint" (found through PATH), the name its usage text shows.
    env = dict(os.environ, PATH=os.path.dirname(TABLINT) + os.pathsep + os.environ["PATH"])
    cmd = list(wrapper) + ["tablint"] + args
    if shell_prefix:
        cmd = ["bash", "-c", shell_prefix + ' exec "$@"', "bash"] + cmd
    return subprocess.run(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def golden_name(case, options):
    return case + "".join("_" + o.lstrip("-") for o in options) + ".out"


def compare(name, text, update, failures):
    path = os.path.join(GOLDEN, name)
    if update:
        with open(path, "w") as f:
            f.write(text)
        return
    try:
        with open(path) as f:
            want = f.read()
    except FileNotFoundError:
        failures.append("%s: no golden file" % name)
        return
    if text != want:
        import difflib
        diff = "".join(difflib.unified_diff(want.splitlines(True), text.splitlines(True),
                                            "golden/" + name, "actual"))
        failures.append("%s differs:\n%s" % (name, diff))


def result_text(p):
    # A signal shows as a negative return code and never matches a golden file.
    return p.stdout.decode("latin-1") + "== exit %d\n" % p.returncode


def command_line_cases(tmp):
    """(golden name, arguments, shell prefix) of the command-line cases."""
    os.makedirs(os.path.join(tmp, "a.dir"), exist_ok=True)
    sparse = os.path.join(tmp, "huge.hex")
    with open(sparse, "wb") as f:
        f.truncate(1 << 31)  # a 2 GiB hole: 1 GiB of buffer, more than the limit below
    return [
        ("cmd-no-arguments", [], None),
        ("cmd-options-only", ["-v", "-s"], None),
        ("cmd-unknown-option", ["-x", "robot.hex"], None),
        ("cmd-unknown-after-file", ["robot.hex", "-l", "--help", "-v"], None),
        ("cmd-two-files", ["nothing.hex", "-l", "robot.hex"], None),
        ("cmd-missing-file", ["does-not-exist.hex"], None),
        ("cmd-directory", ["a.dir"], None),
        ("cmd-not-regular", ["/dev/null"], None),
        ("cmd-no-memory", ["huge.hex"], "ulimit -v 400000;"),
    ]


def main():
    update = "--update" in sys.argv
    with_valgrind = "--valgrind" in sys.argv
    failures = []
    checked = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, file_name, make, option_sets in cases.CASES:
            cwd = os.getcwd()
            os.chdir(tmp)
            try:
                make(file_name)
            finally:
                os.chdir(cwd)
            for options in option_sets:
                if with_valgrind and name not in HOSTILE:
                    continue
                p = run(options + [file_name], tmp, wrapper=VALGRIND if with_valgrind else ())
                if with_valgrind and (p.returncode not in (0, 1) or p.stderr):
                    failures.append("%s under valgrind: exit %d\n%s" % (
                        name, p.returncode, p.stderr.decode("latin-1")))
                compare(golden_name(name, options), result_text(p), update, failures)
                checked += 1
        for name, args, prefix in ([] if with_valgrind else command_line_cases(tmp)):
            p = run(args, tmp, shell_prefix=prefix)
            compare(name + ".out", result_text(p), update, failures)
            checked += 1
    for f in failures:
        print(f)
    print("%d runs, %d failures" % (checked, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
