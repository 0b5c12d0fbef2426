"""The convix command line against the built program: S-record lines,
argument forms, in-place conversions, renaming, self-extracting images,
file information, damaged files and failed writes."""

import os
import re
import shutil
import signal
import stat
import struct
import subprocess
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import image_peer as peer  # noqa: E402
from cvxtest import BIN, CliTest, vantix_image  # noqa: E402

USAGE_FIRST = "Convix 2.0\nS-record <-> binary HEX file converter/compressor\n\nUsage: Convix <HEX file>"
HEADER = peer.srec_line("0", 0, b"os")
S3_EXAMPLE = "S31A00000100000102030405060708090A0B0C0D0E0F101112131412\r\n"
END = peer.srec_line("7", 0x104)


def s3_line_98():
    # 42 data bytes: 98 characters of record text, the most a line holds.
    line = peer.srec_line("3", 0x100, bytes(range(42)))
    assert len(line) == 100
    return line


class SRecordLines(CliTest):
    """Each case is a whole file; -v reads it and reports size and addresses."""

    CASES = [
        # what, file text, error message or None, expected data size
        ("examples", HEADER + S3_EXAMPLE + END, None, 21),
        ("lower-case hex", HEADER + S3_EXAMPLE.lower().replace("s3", "S3") + END, None, 21),
        ("trailing text after the checksum", HEADER + S3_EXAMPLE.replace("\r\n", "  ; note\r\n") + END, None, 21),
        ("LF line ends", (HEADER + S3_EXAMPLE + END).replace("\r\n", "\n"), None, 21),
        ("S1 with S9", HEADER + peer.srec_line("1", 0x100, b"abcd") + peer.srec_line("9", 0x104), None, 4),
        ("S2 with S8", HEADER + peer.srec_line("2", 0x100, b"abcd") + peer.srec_line("8", 0x104), None, 4),
        ("S1, S2 and S3 mixed", HEADER + peer.srec_line("1", 0x100, bytes(16)) + peer.srec_line("2", 0x110, bytes(32))
         + peer.srec_line("3", 0x130, bytes(16)) + END, None, 64),
        ("98 characters and CR LF", HEADER + s3_line_98() + END, None, 42),
        ("count beyond the line", HEADER + "S1101234B6\r\n" + END, "Hexadecimal digit expected", 0),
        ("count 02 on S1", HEADER + "S1021234B7\r\n" + END, "Hexadecimal digit expected", 0),
        ("bad checksum", HEADER + S3_EXAMPLE.replace("12\r\n", "13\r\n") + END, "S-record checksum mismatch", 0),
        ("bad hex digit", HEADER + S3_EXAMPLE.replace("0A0B", "0G0B") + END, "Hexadecimal digit expected", 0),
        ("short line", HEADER + "S3\r\n" + END, "Hexadecimal digit expected", 0),
        ("blank line", HEADER + "\r\n" + S3_EXAMPLE + END, "S-record format mismatch", 0),
        ("leading space", HEADER + " " + S3_EXAMPLE + END, "S-record format mismatch", 0),
        ("lower-case mark", HEADER + "s" + S3_EXAMPLE[1:] + END, "S-record format mismatch", 0),
        ("line of 99 characters", HEADER + peer.srec_line("3", 0x100, bytes(42)).replace("\r\n", "0\r\n") + END,
         "S-record format mismatch", 0),
        ("line of 101 characters", HEADER + "S3" + "0" * 99 + "\r\n" + END, "Hexadecimal digit expected", 0),
        ("no S0 first", S3_EXAMPLE + END, "Header record (S0) expected", 0),
        ("S5 after the header", HEADER + "S5030001FB\r\n" + S3_EXAMPLE + END, "Unexpected S-record type", 0),
        ("second S0", HEADER + S3_EXAMPLE + HEADER + END, "Unexpected S-record type", 0),
        ("gap", HEADER + peer.srec_line("3", 0x100, bytes(16)) + peer.srec_line("3", 0x111, bytes(16)) + END,
         "Continuous address values expected", 0),
        ("overlap", HEADER + peer.srec_line("3", 0x100, bytes(16)) + peer.srec_line("3", 0x10F, bytes(16)) + END,
         "Continuous address values expected", 0),
        ("empty first data record sets the load address", HEADER + "S1030000FC\r\n"
         + peer.srec_line("1", 0x100, b"abcd") + END, "Continuous address values expected", 0),
        ("empty first data record at the load address", HEADER + "S1030100FB\r\n"
         + peer.srec_line("1", 0x100, b"abcd") + END, None, 4),
        ("no data", HEADER + END, "S-record file contains no data", 0),
        ("empty data record only", HEADER + "S1030100FB\r\n" + END, "S-record file contains no data", 0),
        ("no end record", HEADER + S3_EXAMPLE, "Unexpected end of file", 0),
        ("header only", HEADER, "Unexpected end of file", 0),
    ]

    def test_lines(self):
        for what, text, error, size in self.CASES:
            with self.subTest(what):
                self.put("f.hex", text)
                if error:
                    self.assert_fails(["-v", "f.hex"], error)
                else:
                    out = self.assert_ok("-v", "f.hex")
                    self.assertIn("Uncompressed size: %d Bytes\n" % size, out)
                    self.assertIn("Load address: 0x100\n", out)

    def test_data_of_mixed_widths(self):
        self.put("f.hex", self.CASES[6][1])
        self.assert_ok("f.hex", "f.bin")
        self.assertEqual(peer.read_binary(self.get("f.bin"))[3], bytes(64))


class CommandLine(CliTest):
    def setUp(self):
        super().setUp()
        self.put("img.bin", peer.write_binary(b"os", 0x100, 0x104, b"xyz"))
        self.put("odd.dat", b"XY not an image")
        self.put("one.dat", b"B")
        self.put("b2.bin", b"B2\x00" + bytes(20))

    def test_argument_forms(self):
        W = "Wrong number of arguments"
        cases = [
            ([], None),
            (["a", "b", "c", "d", "e"], None),
            (["-xs", "a", "b", "c", "d"], None),
            (["-v"], W),
            (["-v", "img.bin", "x"], W),
            (["-cs"], W),
            (["-cs", "img.bin", "a", "b"], W),
            (["-cb"], W),
            (["-i", "img.bin"], W),
            (["-i", "img.bin", "a", "b"], W),
            (["-xs", "img.bin"], W),
            (["-xb", "img.bin"], W),
            (["img.bin", "a", "b"], W),
            (["-x"], "Could not open source file"),
            (["-V", "img.bin"], "Could not open source file"),
            (["missing.bin"], "Could not open source file"),
            (["-v", "odd.dat"], "Unsupported file type"),
            (["-cs", "odd.dat"], "Unsupported file type"),
            (["-cb", "odd.dat"], "Unsupported file type"),
            (["-i", "odd.dat", "n"], "Unsupported file type"),
            (["odd.dat"], "Unsupported file type"),
            (["-v", "one.dat"], "Could not read from source file"),
            (["-v", "b2.bin"], "Unsupported Binary type"),
            (["-i", "b2.bin", "n"], "Unsupported Binary type"),
            (["-xs", "odd.dat", "img.bin"], "Unsupported file type for boot file"),
            (["-xb", "img.bin", "odd.dat"], "Unsupported file type for vantix file"),
            (["img.bin", "nofolder/out.hex"], "Could not create destination file"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                if message is None:
                    rc, out = self.run_convix(*args)
                    self.assertEqual(rc, 1)
                    self.assertTrue(out.startswith(USAGE_FIRST))
                    self.assertTrue(out.endswith("         show information about the file format\n"))
                    self.assertEqual(out.count("\n"), 19)
                else:
                    self.assert_fails(args, message)
        self.assertEqual(self.get("img.bin"), peer.write_binary(b"os", 0x100, 0x104, b"xyz"))

    def test_in_place_both_ways(self):
        data = bytes(range(256)) * 9
        original = peer.write_binary(b"inplace", 0x8000, 0x8010, data)
        self.put("x", original)
        out = self.assert_ok("x")
        self.assertEqual(out, "Reading binary file x\nWriting SREC file x\n")
        self.assertEqual(self.get("x"), peer.write_srec(b"inplace", 0x8000, 0x8010, data))
        out = self.assert_ok("x")
        self.assertEqual(out, "Reading S-record file x\nWriting binary file x\n")
        self.assertEqual(self.get("x"), original)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [])

    def test_in_place_keeps_link_and_mode(self):
        self.put("real.bin", peer.write_binary(b"m", 0, 0, b"mode"))
        os.chmod(self.path("real.bin"), 0o640)
        os.symlink("real.bin", self.path("link.bin"))
        self.assert_ok("link.bin")
        self.assertTrue(os.path.islink(self.path("link.bin")))
        self.assertEqual(os.stat(self.path("real.bin")).st_mode & 0o777, 0o640)
        self.assertEqual(self.get("real.bin"), peer.write_srec(b"m", 0, 0, b"mode"))

    def test_conversions_expand_compressed_images(self):
        data = b"compress me " * 300
        self.put("c.bin", peer.write_binary(b"c", 0x10, 0x20, data, compressed=True))
        self.assert_ok("c.bin", "c.hex")
        self.assertEqual(self.get("c.hex"), peer.write_srec(b"c", 0x10, 0x20, data))
        self.put("c2.hex", peer.write_srec(b"c", 0x10, 0x20, data, compressed=True))
        self.assert_ok("c2.hex", "c2.bin")
        self.assertEqual(self.get("c2.bin"), peer.write_binary(b"c", 0x10, 0x20, data))

    def test_compress_twice_equals_once(self):
        data = (b"\x4e\x71" * 500) + bytes(range(200))
        for option, writer in (("-cs", peer.write_srec), ("-cb", peer.write_binary)):
            with self.subTest(option):
                self.put("a", peer.write_binary(b"twice", 0x400, 0x404, data))
                self.assert_ok(option, "a", "once")
                self.assert_ok(option, "a")
                self.assert_ok(option, "a")
                self.assertEqual(self.get("a"), self.get("once"))
                self.assertEqual(self.get("a"), writer(b"twice", 0x400, 0x404, data, compressed=True))

    def test_compressed_copied_form_is_40_bytes_longer(self):
        data = bytes((i * 131 + 7) % 256 for i in range(17))
        self.put("r.bin", peer.write_binary(b"r", 0, 0, data))
        out = self.assert_ok("-cb", "r.bin", "rc.bin")
        self.assertIn("Writing compressed binary file rc.bin\n", out)
        out = self.assert_ok("-v", "rc.bin")
        self.assertIn("Compressed size: 57 Bytes\n", out)

    def test_qj_data_is_taken_as_compressed(self):
        # The one case the magic test misreads: plain data that begins with
        # QJ. A short block fails; a long one is expanded as a stream.
        self.put("q.bin", peer.write_binary(b"q", 0, 0, b"QJ plain text"))
        self.assert_ok("q.bin", "q.hex")
        self.assert_fails(["-v", "q.hex"], "Error while decompressing data")
        self.put("q2.bin", peer.write_binary(b"q", 0, 0, b"QJ" + bytes(40)))
        self.assert_ok("q2.bin", "q2.hex")
        self.assert_fails(["-v", "q2.hex"], "Error while decompressing data")


class Rename(CliTest):
    def test_names(self):
        data = bytes(range(100))
        name20 = "abcdefghijklmnopqrst"
        name300 = "N" * 300
        for what, make, name, stored in (
            ("S-record, 20", lambda: peer.write_srec(b"old", 0x100, 0x104, data), name20, name20[:12]),
            ("binary, 20", lambda: peer.write_binary(b"old", 0x100, 0x104, data), name20, name20),
            ("binary, 300", lambda: peer.write_binary(b"old", 0x100, 0x104, data), name300, name300[:255]),
            ("compressed binary, 20", lambda: peer.write_binary(b"old", 0x100, 0x104, data, True), name20, name20),
        ):
            with self.subTest(what):
                self.put("f", make())
                out = self.assert_ok("-i", "f", name)
                kind = "S-record" if what.startswith("S") else "binary"
                self.assertEqual(out, "Inject new name %s into %s file f\n" % (name, kind))
                info = self.assert_ok("-v", "f")
                self.assertIn("Contained filename: %s\n" % stored, info)
                self.assertIn("Uncompressed size: 100 Bytes\n", info)

    def test_srec_keeps_every_later_byte(self):
        body = S3_EXAMPLE.replace("\r\n", "\n") + "S70500000100F9"  # LF only, no final line end
        self.put("f.hex", HEADER + body)
        self.assert_ok("-i", "f.hex", "newname")
        self.assertEqual(self.get("f.hex"), (peer.srec_line("0", 0, b"newname") + body).encode())

    def test_srec_header_longer_than_a_line_is_replaced_whole(self):
        # The rest of this line would read as an S9 record of its own.
        long_header = "S0050000" + "6F73" + "18" + " " * 150 + "S9030000FC\r\n"
        self.put("f.hex", long_header + S3_EXAMPLE + END)
        self.assert_ok("-i", "f.hex", "fresh")
        self.assertEqual(self.get("f.hex"), (peer.srec_line("0", 0, b"fresh") + S3_EXAMPLE + END).encode())

    def test_damaged_header_gets_fresh_check_value(self):
        blob = bytearray(peer.write_binary(b"old", 0x100, 0x104, bytes(2000)))
        blob[3 + 3 + 12] ^= 0xFF  # the header's check value
        blob[-1] ^= 0x01  # the last block's check value
        self.put("f.bin", bytes(blob))
        self.assert_fails(["-v", "f.bin"], "CRC error in header of sourcefile!")
        self.assert_ok("-i", "f.bin", "new")
        fixed = self.get("f.bin")
        self.assertEqual(fixed[3:6], b"new")
        self.assertEqual(fixed[20:], bytes(blob[20:]), "data blocks carried over as they were")
        self.assert_fails(["-v", "f.bin"], "CRC error in sourcefile!")

    def test_srec_without_s0(self):
        self.put("f.hex", S3_EXAMPLE + END)
        self.assert_fails(["-i", "f.hex", "n"], "Header record (S0) expected")
        self.assertEqual(self.get("f.hex"), (S3_EXAMPLE + END).encode())

    def test_truncated_binary_header(self):
        self.put("f.bin", peer.write_binary(b"name", 0, 0, b"")[:10])
        self.assert_fails(["-i", "f.bin", "n"], "Could not read from source file")


class SelfExtracting(CliTest):
    def setUp(self):
        super().setUp()
        self.boot = vantix_image(1500, b"\0\0\0\0", 1)
        self.os_data = vantix_image(30000, b"\x12\x34\x56\x78", 2)
        self.put("boot.hex", peer.write_srec(b"boot", 0x10000, 0x10004, self.boot))
        self.put("os.bin", peer.write_binary(b"vantix", 0x20000, 0x20008, self.os_data, compressed=True))

    def check_combined(self, data):
        b = len(self.boot)
        self.assertEqual(data[:964], self.boot[:964])
        self.assertEqual(data[964:968], b"\x12\x34\x56\x78")
        self.assertEqual(data[968:b], self.boot[968:])
        length, size = struct.unpack(">II", data[b:b + 8])
        self.assertEqual(size, len(self.os_data))
        self.assertEqual(len(data), b + 8 + length)
        self.assertEqual(data[b + 8:], peer.compress(self.os_data))

    def test_binary_without_destination_replaces_os(self):
        out = self.assert_ok("-xb", "boot.hex", "os.bin")
        self.assertEqual(out, "Reading S-record file boot.hex\nReading compressed binary file os.bin\n"
                              "Compress os.bin\nWriting binary file os.bin\n")
        name, load, entry, data, _ = peer.read_binary(self.get("os.bin"))
        self.assertEqual((name, load, entry), (b"os.bin", 0x10000, 0x10004))
        self.check_combined(data)

    def test_srecord_names_first_12_characters(self):
        self.assert_ok("-xs", "boot.hex", "os.bin", "selfextracting-image.hex")
        text = self.get("selfextracting-image.hex")
        self.assertTrue(text.startswith(peer.srec_line("0", 0, b"selfextracti").encode()))
        self.assert_ok("selfextracting-image.hex", "back.bin")
        self.check_combined(peer.read_binary(self.get("back.bin"))[3])

    def test_validity_rules(self):
        good_boot, good_os = self.boot, self.os_data
        bad_mark = bytearray(good_os)
        bad_mark[6] = 5
        boot_patched = bytearray(good_boot)
        boot_patched[966] = 1
        cases = [
            ("boot bytes 4 to 7", bytes(bad_mark[:1500]), good_os),
            ("os bytes 4 to 7", good_boot, bytes(bad_mark)),
            ("boot bytes 964 to 967 set", bytes(boot_patched), good_os),
            ("os bytes 964 to 967 zero", good_boot, vantix_image(2000, b"\0\0\0\0", 3)),
            ("boot shorter than 968", good_boot[:967], good_os),
            ("os shorter than 968", good_boot, good_os[:967]),
        ]
        for what, boot, os_data in cases:
            with self.subTest(what):
                self.put("b", peer.write_binary(b"b", 0, 0, boot))
                self.put("o", peer.write_binary(b"o", 0, 0, os_data))
                before = self.get("o")
                for option in ("-xs", "-xb"):
                    self.assert_fails([option, "b", "o"], "the source files are no valid vantix files")
                self.assertEqual(self.get("o"), before)


class FileInfo(CliTest):
    def test_four_kinds(self):
        data = b"xyz"
        self.put("p.bin", peer.write_binary(b"os", 0x100, 0x104, data))
        self.put("c.bin", peer.write_binary(b"os", 0x100, 0x104, data, True))
        self.put("p.hex", peer.write_srec(b"os", 0x100, 0x104, data))
        self.put("c.hex", peer.write_srec(b"os", 0x100, 0x104, data, True))
        tail = "Uncompressed size: 3 Bytes\nLoad address: 0x100\nEntry address: 0x104\n\n"
        head = "File information:\n-----------------\nContained filename: os\n"
        cases = [
            ("p.bin", "Reading binary file p.bin\n", "Filetype: uncompressed binary\n", ""),
            ("c.bin", "Reading compressed binary file c.bin\n", "Filetype: compressed binary\n",
             "Compressed size: 43 Bytes\n"),
            ("p.hex", "Reading S-record file p.hex\n", "Filetype: uncompressed S-Record\n", ""),
            ("c.hex", "Reading S-record file c.hex\n", "Filetype: compressed S-Record\n",
             "Compressed size: 43 Bytes\n"),
        ]
        for name, reading, kind, csize in cases:
            with self.subTest(name):
                self.assertEqual(self.assert_ok("-v", name), reading + head + kind + csize + tail)

    def test_name_ends_at_zero_byte_and_large_values_are_unsigned(self):
        self.put("z.bin", peer.write_binary(b"ab\0cd", 0xFFFFFFF0, 0x80000000, bytes(10)))
        out = self.assert_ok("-v", "z.bin")
        self.assertIn("Contained filename: ab\n", out)
        self.assertIn("Load address: 0xFFFFFFF0\n", out)
        self.assertIn("Entry address: 0x80000000\n", out)


class DamagedFiles(CliTest):
    """Every cut and every bit flip ends with exit code 1 and one message."""

    def check_all(self, blob, flips=True, valid_tail=0):
        for cut in range(len(blob) - valid_tail):
            self.put("d", blob[:cut])
            rc, out = self.run_convix("-v", "d")
            self.assertEqual(rc, 1, "cut %d: %s" % (cut, out))
            self.assertRegex(out, r"Error: [^\n]+\n$")
        if not flips:
            return
        for bit in range(len(blob) * 8):
            bad = bytearray(blob)
            bad[bit // 8] ^= 1 << (bit % 8)
            self.put("d", bytes(bad))
            rc, out = self.run_convix("-v", "d")
            self.assertEqual(rc, 1, "bit %d: %s" % (bit, out))
            self.assertRegex(out, r"Error: [^\n]+\n$")

    def test_plain_binary(self):
        self.check_all(peer.write_binary(b"img", 0x100, 0x104, bytes(range(40))))

    def test_compressed_binary(self):
        self.check_all(peer.write_binary(b"img", 0x100, 0x104, b"abc" * 30, True))

    def test_compressed_srecord_cuts(self):
        # The last line's CR LF may go: the record before it is complete.
        self.check_all(peer.write_srec(b"img", 0x100, 0x104, b"abc" * 30, True), flips=False, valid_tail=2)


class DamagedSRecordText(CliTest):
    def test_bit_flips(self):
        # A flip in S-record text may still leave a valid file (a hex digit
        # that changes case, a flip in a line end), so either outcome is
        # allowed, but never a signal and never exit 1 without a message.
        blob = peer.write_srec(b"f", 0x100, 0x104, b"flip me!", True)
        for bit in range(len(blob) * 8):
            bad = bytearray(blob)
            bad[bit // 8] ^= 1 << (bit % 8)
            self.put("d", bytes(bad))
            rc, out = self.run_convix("-v", "d")
            self.assertIn(rc, (0, 1))
            if rc == 1:
                self.assertRegex(out, r"Error: [^\n]+\n$")


class Pipes(CliTest):
    """A pipe has no size: the S-record reader's buffer, sized from the file,
    is then empty, and data that does not fit ends the read cleanly."""


    def test_srecord_from_fifo(self):
        import threading
        fifo = self.path("pipe")
        os.mkfifo(fifo)
        text = peer.write_srec(b"p", 0x100, 0x104, bytes(100))

        stop = threading.Event()

        def feed():
            # Every open of the pipe by the program gets a writer.
            while not stop.is_set():
                try:
                    with open(fifo, "wb") as f:
                        f.write(text)
                except BrokenPipeError:
                    pass

        t = threading.Thread(target=feed, daemon=True)
        t.start()
        rc, out = self.run_convix("-v", "pipe")
        stop.set()
        fd = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)  # frees a writer waiting in open
        t.join(10)
        os.close(fd)
        # The kind test and the read each open the pipe anew and may meet
        # different writers, so the message varies (the unit test pins the
        # reader's own behaviour); what must hold is a clean failure.
        self.assertEqual(rc, 1)
        self.assertRegex(out, r"Error: [^\n]+\n$")


class FailedWrites(CliTest):
    """A file-size limit makes the writes fail: the original stays intact
    and no temporary file is left behind."""

    def test_original_intact(self):
        data = bytes(range(256)) * 40
        cases = [
            ("in-place to S-record", peer.write_binary(b"big", 0x100, 0x104, data), ["f"]),
            ("in-place to binary", peer.write_srec(b"big", 0x100, 0x104, data), ["f"]),
            ("-cs in place", peer.write_binary(b"big", 0x100, 0x104, data), ["-cs", "f"]),
            ("-i on binary", peer.write_binary(b"big", 0x100, 0x104, data), ["-i", "f", "newname"]),
            ("-i on S-record", peer.write_srec(b"big", 0x100, 0x104, data), ["-i", "f", "newname"]),
        ]
        for what, blob, args in cases:
            with self.subTest(what):
                self.put("f", blob)
                rc, out = self.run_convix(*args, limit_file_size=4096)
                self.assertEqual(rc, 1, out)
                self.assertTrue(out.endswith("Error: Could not write to destination file\n")
                                or out.endswith("Error: File could not be saved completely\n"), out)
                self.assertEqual(self.get("f"), blob)
                self.assertEqual(os.listdir(self.dir), ["f"])


IS_ROOT = os.geteuid() == 0
NOBODY = 65534


def big_image(blocks, distinct=1):
    """A binary image file of `blocks` data blocks: `distinct` random blocks
    in turn, so that the file is built without computing a check value per
    block."""
    pool = [os.urandom(1024) for _ in range(distinct)]
    units = [block + struct.pack(">H", peer.check_value(block)) for block in pool]
    header = b"B0\x03big" + struct.pack(">III", 0x100, 1024 * blocks, 0x104)
    data = b"".join(units[i % distinct] for i in range(blocks))
    return header + struct.pack(">H", peer.check_value(header)) + data


class Destinations(CliTest):
    """Every kind of destination, written by a conversion and then converted
    back in place where it holds an image: the kind of file, its content and
    its owner afterwards. Only a plain file of the writer's own is replaced
    by a new one; everything else is written into. Where the destination is
    standard output, the image is alone there and the progress lines and
    the error line go to standard error. A write that fails, or an
    interrupt, leaves the destination as it was where it is replaced, and
    before its writing begins where it is written into; a file written into
    in place of a rename keeps its old content when there is no room, and
    should it be spoilt all the same, the whole new image is kept in the
    file that the error line names."""

    IMAGE = peer.write_binary(b"os", 0x100, 0x104, b"xyz")
    SREC = peer.write_srec(b"os", 0x100, 0x104, b"xyz")
    BIG = peer.write_binary(b"big", 0x100, 0x104, bytes(range(256)) * 40)
    BIG_SREC = peer.write_srec(b"big", 0x100, 0x104, bytes(range(256)) * 40)
    PROGRESS = "Reading binary file %s\nWriting SREC file %s\n"
    # How the first run ends: it writes the image, its write fails, or SIGINT
    # ends it (the last two leave the destination's content as it was, but
    # for an image on standard output), or its write fails with the
    # destination spoilt and the new image kept beside it.
    WRITES, FAILS, INTERRUPTED, KEPT = "writes", "fails", "interrupted", "kept"
    LONG = "L" * 250

    def setUp(self):
        super().setUp()
        os.chmod(self.dir, 0o755)  # the other user must reach the source
        self.put("img.bin", self.IMAGE)
        self.fd = None
        self.stdout = None  # where the destination is standard output: a file, PIPE or a descriptor
        self.env = None  # convix's environment, where it is not the test's
        self.row_undo = []
        self.umask = os.umask(0o022)
        os.umask(self.umask)

    # Each set-up makes the destination and returns (arguments of the first
    # run, file to look at, or None for captured standard output); the last
    # argument is the destination, converted in place by the second run.
    def new_file(self):
        return ["img.bin", "new.hex"], "new.hex"

    def plain_file(self):
        self.put("plain.hex", b"old")
        os.chmod(self.path("plain.hex"), 0o604)
        return ["img.bin", "plain.hex"], "plain.hex"

    def symlink(self):
        self.put("real.hex", b"old")
        os.chmod(self.path("real.hex"), 0o640)
        os.symlink("real.hex", self.path("link.hex"))
        return ["img.bin", "link.hex"], "real.hex"

    def dangling_link(self):
        os.symlink("target.hex", self.path("dangling.hex"))
        return ["img.bin", "dangling.hex"], "target.hex"

    def hard_link(self):
        self.put("one.hex", b"old")
        os.link(self.path("one.hex"), self.path("two.hex"))
        return ["img.bin", "one.hex"], "two.hex"

    def other_users_file(self):
        self.put("theirs.hex", b"old")
        os.chown(self.path("theirs.hex"), NOBODY, NOBODY)
        os.chmod(self.path("theirs.hex"), 0o640)
        return ["img.bin", "theirs.hex"], "theirs.hex"

    def proc_fd(self):
        self.put("fd.hex", b"old")
        self.fd = os.open(self.path("fd.hex"), os.O_RDONLY)
        self.addCleanup(os.close, self.fd)  # after the next row has dropped it
        return ["img.bin", "/proc/self/fd/%d" % self.fd], "fd.hex"

    def unwritable_folder(self):
        os.mkdir(self.path("ro"))
        self.put("ro/f.hex", b"old")
        if IS_ROOT:
            os.chown(self.path("ro/f.hex"), NOBODY, NOBODY)
        os.chmod(self.path("ro"), 0o555)
        self.addCleanup(os.chmod, self.path("ro"), 0o755)
        return ["img.bin", "ro/f.hex"], "ro/f.hex"

    def char_device(self, minor):
        os.mknod(self.path("dev"), 0o666 | stat.S_IFCHR, os.makedev(1, minor))
        return ["img.bin", "dev"], "dev"

    def stdout_link(self):
        # A link of its own that works as /dev/stdout does, so that a program
        # that replaced the link would break this folder and not /dev.
        os.symlink("/proc/self/fd/1", self.path("stdout"))
        return ["img.bin", "stdout"], None

    def stdout_into_pipe(self):
        self.stdout = subprocess.PIPE
        return self.stdout_link()

    def stdout_to_file_by_link(self):
        self.put("out.hex", b"old")
        self.stdout = open(self.path("out.hex"), "wb")
        self.row_undo.append(self.stdout.close)
        return self.stdout_link()[0], "out.hex"

    def stdout_into_closed_pipe(self):
        # The reader has gone before a byte is written.
        read_end, self.stdout = os.pipe()
        os.close(read_end)
        self.row_undo.append(lambda: os.close(self.stdout))
        return self.stdout_link()

    def stdout_to_full_file(self):
        # Room for a part of the image only: the error line must not land
        # in the file, where it would go over the image's head.
        self.put("big.bin", self.BIG)
        self.small_file_system({"out.hex": b""}, free=8192)
        self.stdout = open(self.path("small/out.hex"), "wb")
        self.row_undo.append(self.stdout.close)
        self.stdout_link()
        return ["big.bin", "stdout"], "small/out.hex"

    def stdout_to_file_by_name(self):
        self.stdout_to_file_by_link()
        return ["img.bin", "out.hex"], "out.hex"

    def long_name(self):
        self.put(self.LONG, b"old")
        return ["img.bin", self.LONG], self.LONG

    def mount(self, *args):
        # Unmounted when the row ends and, should the row fail, when the test does.
        target = args[-1]
        p = subprocess.run(["mount", *args], capture_output=True)
        if p.returncode != 0:
            self.skipTest("mount: %s" % p.stderr.decode(errors="replace").strip())
        undo = lambda: subprocess.run(["umount", target], capture_output=True)  # noqa: E731
        self.row_undo.append(undo)
        self.addCleanup(undo)

    def small_file_system(self, files, free=0):
        # A 64 KB file system in "small", holding `files` and filled up but
        # for `free` bytes.
        os.mkdir(self.path("small"))
        self.mount("-t", "tmpfs", "-o", "size=64k", "tmpfs", self.path("small"))
        for name, content in files.items():
            self.put("small/" + name, content)
        fd = os.open(self.path("small/filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, bytes(4096)) > 0:
                pass
        except OSError:
            pass
        os.ftruncate(fd, max(0, os.fstat(fd).st_size - free))
        os.close(fd)

    def long_name_on_full_file_system(self):
        # The image needs more room than the old content gives back.
        self.put("big.bin", self.BIG)
        self.small_file_system({self.LONG: b"old"})
        look = "small/" + self.LONG
        return ["big.bin", look], look

    def bind_mount(self):
        os.mkdir(self.path("store"))
        self.put("store/real.hex", b"old")
        self.put("bound.hex", b"")
        self.mount("--bind", self.path("store/real.hex"), self.path("bound.hex"))
        return ["img.bin", "bound.hex"], "store/real.hex"

    def bind_mount_on_full_file_system(self, reserve=True):
        # In place, binary to S-record: the image grows past the room left.
        # Without reserve, the file system cannot say beforehand that the
        # room is missing, and the write fails part way through.
        if not reserve:
            shim = os.environ.get("CONVIX_NO_FALLOCATE_SHIM")
            if not shim:
                self.skipTest("needs CONVIX_NO_FALLOCATE_SHIM")
            self.env = dict(os.environ, LD_PRELOAD=shim)
        self.small_file_system({"img.bin": self.BIG})
        self.put("bound.bin", b"")
        self.mount("--bind", self.path("small/img.bin"), self.path("bound.bin"))
        return ["bound.bin"], "bound.bin"

    def default_acl(self):
        os.mkdir(self.path("acl"))
        p = subprocess.run(["setfacl", "-d", "-m", "o::-", self.path("acl")], capture_output=True)
        if p.returncode != 0:
            self.skipTest("setfacl: %s" % p.stderr.decode(errors="replace").strip())
        return ["img.bin", "acl/new.hex"], "acl/new.hex"

    def compressing_into_hard_link(self):
        # Distinct blocks leave the compressor little to match: it takes a
        # while, and the signal comes as soon as the destination is open.
        self.put("one.bin", big_image(48 * 1024, distinct=64))
        os.link(self.path("one.bin"), self.path("two.bin"))
        return ["-cb", "one.bin"], "two.bin"

    def convix_as(self, user, *args, interrupt_at=None):
        # Root cannot be kept out of a folder: the writer is another user
        # then. The descriptor of /proc/self/fd/N is handed down. With
        # interrupt_at, SIGINT comes once that file is open for writing.
        as_user = dict(user=user, group=user, extra_groups=[]) if user is not None else {}
        proc = subprocess.Popen([BIN, *args], cwd=self.dir, stdout=self.stdout or subprocess.PIPE,
                                stderr=subprocess.PIPE, pass_fds=[self.fd] if self.fd is not None else [],
                                env=self.env, **as_user)
        if interrupt_at is not None:
            self.assertTrue(self.wait_open_for_writing(proc, interrupt_at), "the destination was never opened")
            proc.send_signal(signal.SIGINT)
        try:
            out, err = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise
        self.captured = out
        return proc.returncode, (out or b"").decode("latin-1"), err.decode("latin-1")

    def wait_open_for_writing(self, proc, look):
        want = os.stat(self.path(look))
        while proc.poll() is None:
            try:
                fds = os.listdir("/proc/%d/fd" % proc.pid)
            except OSError:
                continue
            for fd in fds:
                try:
                    st = os.stat("/proc/%d/fd/%s" % (proc.pid, fd))
                    with open("/proc/%d/fdinfo/%s" % (proc.pid, fd)) as f:
                        flags = int(f.read().split("flags:")[1].split()[0], 8)
                except (OSError, IndexError):
                    continue
                if (st.st_dev, st.st_ino) == (want.st_dev, want.st_ino) and flags & os.O_ACCMODE == os.O_WRONLY:
                    return True
        return False

    def check(self, what, look, kind, content, owner, mode):
        if look is None:  # standard output, captured
            self.assertEqual(self.captured, content, what)
            self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".")], [], what)
            return
        st = os.stat(self.path(look)) if look != "dev" else os.lstat(self.path(look))
        self.assertEqual(stat.S_IFMT(st.st_mode), kind, what)
        self.assertEqual((st.st_uid, st.st_gid), owner, what)
        if mode is not None:
            self.assertEqual(stat.S_IMODE(st.st_mode), mode, what)
        if content is not None:
            self.assertEqual(self.get(look), content, what)
        folder = os.path.dirname(self.path(look))
        self.assertEqual([n for n in os.listdir(folder) if n.startswith(".")], [], what)

    def end_row(self):
        for undo in reversed(self.row_undo):
            undo()
        self.row_undo = []
        for name in os.listdir(self.dir):
            if name in ("img.bin", "ro"):
                continue
            if os.path.isdir(self.path(name)) and not os.path.islink(self.path(name)):
                shutil.rmtree(self.path(name))
            else:
                os.unlink(self.path(name))
        self.fd = None
        self.stdout = None
        self.env = None

    def test_kinds(self):
        me = (os.geteuid(), os.getegid())
        new_mode = 0o666 & ~self.umask
        REG = stat.S_IFREG
        WRITES, FAILS, INTERRUPTED, KEPT = self.WRITES, self.FAILS, self.INTERRUPTED, self.KEPT
        rows = [
            # what, set-up, runs as, file kind, owner, mode, in place too, written into, ends
            ("new file", self.new_file, None, REG, me, new_mode, True, False, WRITES),
            ("plain file", self.plain_file, None, REG, me, 0o604, True, False, WRITES),
            ("file behind a link", self.symlink, None, REG, me, 0o640, True, False, WRITES),
            ("dangling link", self.dangling_link, None, REG, me, new_mode, True, False, WRITES),
            ("hard-linked file", self.hard_link, None, REG, me, 0o644, True, True, WRITES),
            ("/proc/self/fd/N", self.proc_fd, None, REG, me, 0o644, False, True, WRITES),
            ("standard output into a pipe", self.stdout_into_pipe, None, None, me, None, False, False, WRITES),
            ("standard output into a pipe whose reader has gone", self.stdout_into_closed_pipe, None, None, me, None,
             False, False, FAILS),
            ("standard output to a file, through /proc/self/fd/1", self.stdout_to_file_by_link, None, REG, me,
             0o644, False, True, WRITES),
            ("standard output to a file, by the file's name", self.stdout_to_file_by_name, None, REG, me, 0o644,
             False, False, WRITES),
            ("file with a 250-character name", self.long_name, None, REG, me, 0o644, True, False, WRITES),
            # The folder's default ACL leaves others out, the umask aside.
            ("new file in a folder with a default ACL", self.default_acl, None, REG, me, 0o640, True, False,
             WRITES),
            ("hard-linked file, interrupted while -cb compresses", self.compressing_into_hard_link, None, REG, me,
             0o644, False, True, INTERRUPTED),
        ]
        if IS_ROOT:
            rows += [
                ("another user's file", self.other_users_file, None, REG, (NOBODY, NOBODY), 0o640, True, True,
                 WRITES),
                ("writable file in a folder the writer cannot change", self.unwritable_folder, NOBODY, REG,
                 (NOBODY, NOBODY), 0o644, True, True, WRITES),
                ("character device", lambda: self.char_device(3), None, stat.S_IFCHR, me, None, False, True,
                 WRITES),
                ("bind-mounted file", self.bind_mount, None, REG, me, 0o644, True, True, WRITES),
                ("file with a 250-character name on a full file system", self.long_name_on_full_file_system, None,
                 REG, me, 0o644, False, True, FAILS),
                ("standard output to a file on a full file system", self.stdout_to_full_file, None, REG, me, 0o644,
                 False, True, FAILS),
                ("bind-mounted file on a full file system", self.bind_mount_on_full_file_system, None, REG, me,
                 0o644, False, True, FAILS),
                ("bind-mounted file on a full file system that cannot reserve room",
                 lambda: self.bind_mount_on_full_file_system(reserve=False), None, REG, me, 0o644, False, True,
                 KEPT),
            ]
        else:
            rows.append(("writable file in a folder the writer cannot change", self.unwritable_folder, None, REG,
                         me, 0o644, True, True, WRITES))
        for what, set_up, user, kind, owner, mode, in_place, written_into, ends in rows:
            with self.subTest(what):
                try:
                    self.check_row(what, set_up, user, kind, owner, mode, in_place, written_into, ends)
                finally:
                    self.end_row()

    def check_row(self, what, set_up, user, kind, owner, mode, in_place, written_into, ends):
        args, look = set_up()
        arg = args[-1]
        before = os.lstat(self.path(look)) if look and os.path.lexists(self.path(look)) else None
        old = self.get(look) if before and stat.S_ISREG(before.st_mode) else None
        run = lambda *a, **kw: self.convix_as(user, *a, **kw)  # noqa: E731
        on_stdout = self.stdout is not None
        if ends == self.INTERRUPTED:
            rc, out, err = run(*args, interrupt_at=look)
            self.assertEqual(rc, -signal.SIGINT, out)
        else:
            rc, out, err = run(*args)
            self.assertEqual(rc, 0 if ends == self.WRITES else 1, out)
        kept = None
        if ends in (self.FAILS, self.KEPT):
            # With the image on standard output, the error line follows the
            # progress lines to standard error.
            m = re.search(r"Error: (Could not write to destination file|File could not be saved completely)"
                          r"(; the new image is kept in (\S+))?\n\Z", err if on_stdout else out)
            self.assertIsNotNone(m, (out, err))
            kept = m.group(3)
            self.assertEqual(kept is not None, ends == self.KEPT, m.group(0))
            if on_stdout:
                err = err[:m.start()]
        self.assertEqual(err, self.PROGRESS % (args[0], arg) if on_stdout else "", what)
        if ends == self.WRITES:
            content = None if kind == stat.S_IFCHR else self.SREC
        elif ends == self.KEPT:
            self.assertEqual(self.get(kept), self.BIG_SREC, what)
            os.unlink(self.path(kept))
            content = None  # spoilt
        elif on_stdout:
            # What standard output took is the image's head alone.
            got = (self.captured if look is None else self.get(look)) or b""
            self.assertTrue(self.BIG_SREC.startswith(got), what)
            self.assertLess(len(got), len(self.BIG_SREC), what)
            content = None
        else:
            content = old
        self.check(what, look, kind, content, owner, mode)
        if written_into:
            self.assertEqual(os.lstat(self.path(look)).st_ino, before.st_ino, what)
        elif before is not None:
            self.assertNotEqual(os.lstat(self.path(look)).st_ino, before.st_ino, what)
        if what == "hard-linked file":
            self.assertEqual(self.get("one.hex"), self.SREC)
        links = {self.symlink: "real.hex", self.dangling_link: "target.hex",
                 self.stdout_into_pipe: "/proc/self/fd/1", self.stdout_to_file_by_link: "/proc/self/fd/1"}
        if set_up in links:
            self.assertEqual(os.readlink(self.path(arg)), links[set_up], what)
        if in_place:  # the destination converted in place, back to binary
            rc, out, err = run(arg)
            self.assertEqual(rc, 0, out)
            self.assertEqual(err, "", what)
            self.check(what + ", in place", look, kind, self.IMAGE, owner, mode)
            if what == "hard-linked file":
                self.assertEqual(self.get("one.hex"), self.IMAGE)
            if user:
                rc, out, err = run("-i", arg, "renamed")
                self.assertEqual(rc, 0, out)
                self.assertEqual(peer.read_binary(self.get(look))[0], b"renamed")
                self.check(what + ", -i", look, kind, None, owner, mode)

    def test_fifo_with_reader_is_written_into(self):
        os.mkfifo(self.path("fifo"))
        got = []

        def read_all():
            with open(self.path("fifo"), "rb") as f:
                got.append(f.read())

        reader = threading.Thread(target=read_all)
        reader.start()
        self.assert_ok("img.bin", "fifo")
        reader.join(10)
        self.assertEqual(got, [self.SREC])
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("fifo")).st_mode))

    def test_fifo_whose_reader_goes_away(self):
        os.mkfifo(self.path("fifo"))
        self.put("big.bin", peer.write_binary(b"big", 0, 0, bytes(300000)))

        def read_a_little():
            with open(self.path("fifo"), "rb") as f:
                f.read(10)

        reader = threading.Thread(target=read_a_little)
        reader.start()
        self.assert_fails(["big.bin", "fifo"], "Could not write to destination file")
        reader.join(10)
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("fifo")).st_mode))

    @unittest.skipUnless(IS_ROOT, "makes a device node")
    def test_failing_device_is_reported(self):
        # A twin of /dev/full: every write fails, and it stays a device.
        os.mknod(self.path("full"), 0o666 | stat.S_IFCHR, os.makedev(1, 7))
        for args in (["img.bin", "full"], ["-cb", "img.bin", "full"]):
            with self.subTest(args=args):
                self.assert_fails(args, "Could not write to destination file")
                self.assertTrue(stat.S_ISCHR(os.lstat(self.path("full")).st_mode))

    def test_folder_that_cannot_be_changed_and_new_file(self):
        os.mkdir(self.path("ro"))
        os.chmod(self.path("ro"), 0o555)
        self.addCleanup(os.chmod, self.path("ro"), 0o755)
        rc, out, err = self.convix_as(NOBODY if IS_ROOT else None, "img.bin", "ro/new.hex")
        self.assertEqual(rc, 1)
        self.assertEqual(err, "")
        self.assertTrue(out.endswith("Error: Could not create destination file\n"), out)
        self.assertEqual(os.listdir(self.path("ro")), [])


class Interrupted(CliTest):
    """A signal while a large image is written to a temporary file: the
    file is removed, the destination keeps its old content and the exit
    code tells of the signal."""

    def test_no_stray_file(self):
        big = big_image(48 * 1024)
        for sig, args, dest in ((signal.SIGINT, ["big.bin", "out.hex"], "out.hex"),
                                (signal.SIGTERM, ["big.bin"], "big.bin"),
                                (signal.SIGHUP, ["big.bin", "out.hex"], "out.hex")):
            with self.subTest(signal=sig.name, args=args):
                self.put("big.bin", big)
                self.put("out.hex", b"old content")
                before = self.get(dest)
                proc = subprocess.Popen([BIN, *args], cwd=self.dir, stdout=subprocess.DEVNULL)
                temp = None
                while temp is None and proc.poll() is None:
                    temp = next((n for n in os.listdir(self.dir) if n.startswith(".")), None)
                self.assertIsNotNone(temp, "the temporary file was never seen")
                proc.send_signal(sig)
                self.assertEqual(proc.wait(60), -sig)
                self.assertEqual(sorted(os.listdir(self.dir)), ["big.bin", "out.hex"])
                self.assertEqual(self.get(dest), before)


if __name__ == "__main__":
    unittest.main()
