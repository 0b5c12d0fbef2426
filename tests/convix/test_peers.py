"""Real peers: srec_info, srec_cat and objcopy read what convix writes and
write what convix reads; an independent Python reader and writer of the
LZRW3-A stream and the image files checks the compressed forms both ways."""

import os
import random
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import image_peer as peer  # noqa: E402
from cvxtest import CliTest  # noqa: E402


def sample(size, seed):
    """Machine-code-like bytes: a small alphabet with repeats."""
    rnd = random.Random(seed)
    out = bytearray()
    while len(out) < size:
        if rnd.random() < 0.3 and len(out) > 20:
            at = rnd.randrange(len(out) - 10)
            out += out[at:at + rnd.randrange(3, 25)]
        else:
            out.append(rnd.choice(b"\x4e\x75\x20\x3c\x00\x00\x61\xff\x12\x34"))
    return bytes(out[:size])


def tool(*args):
    p = subprocess.run(list(args), capture_output=True, timeout=60)
    if p.returncode != 0:
        raise AssertionError("%s failed: %s" % (args[0], p.stderr.decode(errors="replace")))
    return p.stdout.decode(errors="replace")


class SRecordPeers(CliTest):
    def test_srec_tools_read_what_convix_writes(self):
        data = sample(5000, 1)
        self.put("img.bin", peer.write_binary(b"peer", 0x20000, 0x20010, data))
        for option in ([], ["-cs"]):
            with self.subTest(option=option):
                self.assert_ok(*option, "img.bin", "img.hex")
                info = tool("srec_info", self.path("img.hex"))
                self.assertIn("Execution Start Address: 00020010", info)
                tool("srec_cat", self.path("img.hex"), "-offset", "-0x20000", "-o", self.path("back.bin"), "-binary")
                back = self.get("back.bin")
                if option:
                    self.assertEqual(back[:2], b"QJ")
                    self.assertEqual(peer.decompress(back[36:], len(data)), data)
                else:
                    self.assertEqual(back, data)
                tool("objcopy", "-I", "srec", "-O", "binary", self.path("img.hex"), self.path("obj.bin"))
                self.assertEqual(self.get("obj.bin"), back)

    def test_convix_reads_what_srec_cat_writes(self):
        data = sample(3000, 2)
        self.put("raw.bin", data)
        for width in (2, 3, 4):
            for line_length in (46, 80):
                with self.subTest(width=width, line_length=line_length):
                    tool("srec_cat", self.path("raw.bin"), "-binary", "-offset", "0x1000", "-o", self.path("s.hex"),
                         "-Motorola", "-address-length=%d" % width, "-line-length=%d" % line_length,
                         "-header=fromsrec", "-execution-start-address=0x1004", "-disable=data-count")
                    out = self.assert_ok("s.hex", "s.bin")
                    self.assertIn("Reading S-record file s.hex", out)
                    name, load, entry, back, _ = peer.read_binary(self.get("s.bin"))
                    self.assertEqual((name, load, entry, back), (b"fromsrec", 0x1000, 0x1004, data))

    def test_convix_reads_what_objcopy_writes(self):
        data = sample(4000, 3)
        self.put("raw.bin", data)
        for extra in ([], ["--srec-forceS3"], ["--srec-len=40"]):
            with self.subTest(extra=extra):
                tool("objcopy", "-I", "binary", "-O", "srec", "--change-addresses", "0x300", *extra,
                     self.path("raw.bin"), self.path("o.hex"))
                self.assert_ok("o.hex", "o.bin")
                name, load, _, back, _ = peer.read_binary(self.get("o.bin"))
                self.assertEqual((load, back), (0x300, data))


class IndependentCodec(CliTest):
    SIZES = [0, 1, 17, 18, 19, 287, 288, 289, 577, 5000, 40000]

    def test_streams_agree_byte_for_byte(self):
        for size in self.SIZES:
            for kind, data in (("code", sample(size, size)), ("zeros", bytes(size)),
                               ("noise", random.Random(size).randbytes(size))):
                with self.subTest(size=size, kind=kind):
                    self.put("p.bin", peer.write_binary(b"x", 0, 0, data))
                    self.assert_ok("-cb", "p.bin", "c.bin")
                    blob = self.get("c.bin")
                    _, _, _, back, block = peer.read_binary(blob)
                    self.assertEqual(back, data)
                    self.assertEqual(block[36:], peer.compress(data))
                    self.assertEqual(blob, peer.write_binary(b"x", 0, 0, data, compressed=True))

    def test_streams_agree_once_no_entry_holds_the_start_string(self):
        # Noise first overwrites every table entry; the compressor then takes
        # its faster way through the code, the runs and the repeats after it.
        data = (random.Random(5).randbytes(70000) + sample(100000, 6) + bytes(5000) +
                sample(3000, 7) * 4)
        self.put("f.bin", peer.write_binary(b"f", 0, 0, data))
        self.assert_ok("-cb", "f.bin", "c.bin")
        _, _, _, back, block = peer.read_binary(self.get("c.bin"))
        self.assertEqual(back, data)
        self.assertEqual(block[36:], peer.compress(data))

    def test_convix_expands_other_valid_streams(self):
        # Another tie-break gives a different stream; the table rules still
        # make it expand to the same bytes.
        for size in (300, 5000, 40000):
            data = sample(size, size + 1)
            stream = peer.compress(data, prefer_last=True)
            with self.subTest(size=size):
                self.put("o.bin", peer.write_binary(b"other", 0x10, 0x20, data, compressed=True, stream=stream))
                self.assert_ok("o.bin", "o.hex")
                self.assertEqual(self.get("o.hex"), peer.write_srec(b"other", 0x10, 0x20, data))

    def test_python_expands_convix_srecord_compression(self):
        data = sample(20000, 9)
        self.put("p.hex", peer.write_srec(b"y", 0x400, 0x400, data))
        self.assert_ok("-cs", "p.hex", "c.hex")
        self.assertEqual(self.get("c.hex"), peer.write_srec(b"y", 0x400, 0x400, data, compressed=True))


if __name__ == "__main__":
    unittest.main()
