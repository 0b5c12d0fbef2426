"""Shared helpers of the command-line tests: run the built program in a
scratch folder and look at its output and exit code."""

import os
import random
import shutil
import subprocess
import tempfile
import unittest

BIN = os.path.join(os.environ.get("VX_BIN", os.path.join(os.path.dirname(__file__), "../../build/bin")), "convix")


class CliTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="convix-test-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, content):
        if isinstance(content, str):
            content = content.encode("latin-1")
        with open(self.path(name), "wb") as f:
            f.write(content)
        return name

    def get(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_convix(self, *args, limit_file_size=None):
        def limit():
            import resource
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file_size, limit_file_size))

        p = subprocess.run([BIN, *args], cwd=self.dir, capture_output=True, timeout=60,
                           preexec_fn=limit if limit_file_size is not None else None)
        self.assertGreaterEqual(p.returncode, 0, "ended by signal %d: %r" % (-p.returncode, args))
        self.assertEqual(p.stderr, b"")
        return p.returncode, p.stdout.decode("latin-1")

    def assert_fails(self, args, message, **kw):
        rc, out = self.run_convix(*args, **kw)
        self.assertEqual(rc, 1, out)
        self.assertTrue(out.endswith("Error: %s\n" % message), "%r: %s" % (args, out))
        return out

    def assert_ok(self, *args):
        rc, out = self.run_convix(*args)
        self.assertEqual(rc, 0, "%r: %s" % (args, out))
        self.assertNotIn("Error:", out)
        return out


def vantix_image(size, patch, seed):
    """Data that passes the self-extracting image test when patch is right:
    00 00 04 00 at offset 4, the given four bytes at 964."""
    rnd = random.Random(seed)
    data = bytearray(rnd.choice(b"\x00\x4e\x71\x20\x3c\x61\x00\xff") for _ in range(size))
    if size >= 8:
        data[4:8] = b"\x00\x00\x04\x00"
    if size >= 968:
        data[964:968] = patch
    return bytes(data)
