"""Helper processes that end with the test that started them.

ctest ends a test with SIGTERM or SIGINT (Ctrl-C, a timeout); Python's own
answer to SIGTERM or SIGHUP is to die on the spot, leaving every process it
started running. guard() makes these signals unwind the program instead
(KeyboardInterrupt, which unittest passes on where it would take SystemExit
for one test's error), so that its finally blocks end what they started, and ends at exit every process handed to track() that
still runs: SIGTERM, then SIGKILL after a few seconds."""
import atexit
import signal
import subprocess
import threading

_SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)
_tracked = []
_guarded = False


def end(p, sig=signal.SIGTERM, grace=5):
    """Ends the Popen p with sig, then SIGKILL after grace seconds; waits."""
    if p.poll() is None:
        p.send_signal(sig)
    try:
        p.wait(grace)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()


def _unwind(signum, frame):
    # Once: the cleanup that follows must not be cut short by a second signal.
    for s in _SIGNALS:
        signal.signal(s, signal.SIG_IGN)
    raise KeyboardInterrupt


def _end_tracked():
    for p in _tracked:
        end(p)


def guard():
    """Installs the signal handlers (where the program has none of its own)
    and the exit hook; once, and only from the main thread, which is where
    Python runs signal handlers."""
    global _guarded
    if _guarded or threading.current_thread() is not threading.main_thread():
        return
    _guarded = True
    for s in _SIGNALS:
        if signal.getsignal(s) in (signal.SIG_DFL, signal.default_int_handler):
            signal.signal(s, _unwind)
    atexit.register(_end_tracked)


def track(p):
    """Ends the Popen p at exit if it still runs; guards. Returns p."""
    guard()
    _tracked.append(p)
    return p
