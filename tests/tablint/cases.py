"""The HDTs and files of Tablint's golden tests, each built from the layout
by hdtgen and written by srec_cat or objcopy (or by hand where the real tools
never write such a file)."""
import os
import shutil

from hdtgen import *  # noqa: F401,F403


# ---- a clean robot: every examined type, every line kind, no finding -----

def robot():
    h = Hdt()
    h.add(INFO, "INFO", info(5, "Soccer-1", 3))
    h.add(MOTOR, "MOTORL", motor(0, LATCH_BLOCK, 0, 1), semantics=1)
    h.add(MOTOR, "MOTORR", motor(1, LATCH_BLOCK, 2, 3), semantics=2)
    h.add(SERVO, "SERVO1", tpu32(2), semantics=1)
    h.add(SERVO, "KICK", tpu32(3), semantics=2)
    h.add(QUAD, "ENCL", quad(4, 5), semantics=1)
    h.add(QUAD, "ENCR", quad(6, 7), semantics=2)
    h.add(PSD, "PSDF", psd(8, INPUT_LATCH_BLOCK, 0, LATCH_BLOCK, 4), semantics=1)
    h.add(PSD, "PSDL", psd(8, INPUT_LATCH_BLOCK, 1, LATCH_BLOCK, 4), semantics=2)
    h.add(PSD, "PSDR", psd(8, INPUT_LATCH_BLOCK, 2, LATCH_BLOCK, 4), semantics=3)
    h.add(COMPASS, "COMPAS", compass(9, PORTE, 0, PORTE, 1, LATCH_BLOCK, 3))
    h.add(IRTV, "IRTV", tpu16(10))
    h.add(PPWA, "PPWA", tpu16(11))
    h.add(BUMP, "BUMP1", tpu32(12))
    h.add(IR, "IR1", tpu32(13))
    h.add(VW, "DRIVE", opaque(40))
    h.add(BATTERY, "BATT", opaque())
    h.add(LATCH, "LATCH", opaque())
    h.add(REMOTE, "REMOTE", opaque())
    h.add(STARTIMAGE, "IMAGE", opaque(16))
    h.add(STARTMELODY, "MELODY", opaque(16))
    h.add(WAIT, "WAIT", opaque())
    h.add(DATA, "DATA", opaque(6))
    return h.build()


# ---- every message of the checks on a version 5 controller ---------------

def findings():
    h = Hdt()
    h.add(INFO, "INFO", info(5, "Faulty", 9))
    # forward channel 9 is invalid; the backward one is still claimed
    h.add(MOTOR, "M1", motor(0, LATCH_BLOCK, 9, 2), semantics=1)
    h.add(MOTOR, "M2", motor(0, LATCH_BLOCK, 2, 3), semantics=2)
    h.add(MOTOR, "M3", motor(-1, 0xE017FF, 4, 5))        # just below the UART
    h.add(MOTOR, "M4", motor(1, 0xE01800, 4, 5))         # first UART register
    h.add(MOTOR, "M5", motor(2, 0xE02FFF, 4, 5))         # last UART address
    h.add(MOTOR, "M6", motor(3, 0xE03000, 4, 5))         # just above the UART
    h.add(MOTOR, "M7", motor(4, INPUT_LATCH_BLOCK, 4, 5))  # input latches only
    h.add(MOTOR, "M8", motor(5, LATCH_BLOCK, 5, 5))      # one channel twice: fine on version 5
    h.add(SERVO, "S15", tpu32(15))
    h.add(SERVO, "S14", tpu32(14))
    h.add(PSD, "P1", psd(6, LATCH_BLOCK, 0, LATCH_BLOCK, 6))
    h.add(PSD, "P2", psd(6, LATCH_BLOCK, 0, LATCH_BLOCK, 6))
    h.add(SERVO, "S6", tpu32(6))
    h.add(SERVO, "S7", tpu32(7))
    h.add(PSD, "P3", psd(7, INPUT_LATCH_BLOCK + 3, 0, INPUT_LATCH_BLOCK, 1))
    h.add(QUAD, "Q1", quad(8, 8))
    h.add(QUAD, "Q2", quad(15, -5))
    h.add(COMPASS, "C1", compass(9, PORTE, 0, PORTE, 0, PORTE, 8))
    h.add(COMPASS, "C2", compass(10, LATCH_BLOCK, 7, 0xE01804, 0, LATCH_BLOCK, -1))
    h.add(IRTV, "TV", tpu16(10))
    h.add(PPWA, "PW", tpu16(-32768))
    h.add(BUMP, "B1", tpu32(11))
    h.add(IR, "IR", tpu32(11))
    # an unknown input latch; an output line that a motor already holds
    h.add(PSD, "P4", psd(12, 0xE03000, 0, LATCH_BLOCK, 5))
    # forward line taken by M2's backward one; backward channel 8 is invalid
    h.add(MOTOR, "M9", motor(13, LATCH_BLOCK, 3, 8))
    # backward line taken by M1
    h.add(MOTOR, "M10", motor(14, LATCH_BLOCK, 4, 2))
    h.add(COMPASS, "C3", compass(12, INPUT_LATCH_BLOCK, 0, LATCH_BLOCK, 9, INPUT_LATCH_BLOCK, 4))
    h.add(COMPASS, "C4", compass(13, LATCH_BLOCK, 7, 0x123456, 0, PORTE, 1))
    h.add(COMPASS, "C5", compass(14, LATCH_BLOCK, 12, PORTE, 1, INPUT_LATCH_BLOCK, 4))
    h.add(-2000, "ODD", opaque(), semantics=-7)
    h.add(5, "POS", opaque(), semantics=32767)
    return h.build()


# ---- the big latch boards of version 2 -----------------------------------

def version2():
    h = Hdt()
    h.add(INFO, "INFO", info(2, "Qz2-robot", 200))
    h.add(PSD, "P1", psd(0, LATCH_BLOCK + 1, 3, LATCH_BLOCK + 2, 7))  # inlatch 11, outlatch 23
    h.add(PSD, "P2", psd(0, LATCH_BLOCK + 1, 8, LATCH_BLOCK + 3, 0))  # 16 and 24: one too many
    h.add(MOTOR, "M1", motor(1, LATCH_BLOCK, 4, 4))
    h.add(MOTOR, "M2", motor(2, LATCH_BLOCK + 1, 0, 1))
    h.add(COMPASS, "C1", compass(3, LATCH_BLOCK + 2, 0, LATCH_BLOCK + 2, 1, INPUT_LATCH_BLOCK + 1, 7))
    return h.build()


def version(n):
    """The same lines on another model: the latch tables shrink above version 2."""
    h = Hdt()
    h.add(INFO, "INFO", info(n, "Qz%d" % n, 1))
    h.add(PSD, "P1", psd(0, LATCH_BLOCK + 1, 3, LATCH_BLOCK, 7))
    h.add(MOTOR, "M1", motor(1, LATCH_BLOCK, 4, 4))
    return h.build()


def no_info():
    h = Hdt()
    h.add(MOTOR, "M1", motor(1, LATCH_BLOCK, 4, 4))
    h.add(SERVO, "S1", tpu32(2))
    return h.build()


def empty_directory():
    return Hdt().build()


# ---- hostile structures --------------------------------------------------

def directory_at(address):
    h = Hdt()
    h.add(INFO, "INFO", info(5, "x", 1))
    h.directory_address = address
    return h.build()


def directory_at_last_byte():
    """Only one byte of the end entry's type id would lie inside the data."""
    size = len(directory_at(0))
    return directory_at(LOAD_ADDRESS + size - 1)


def without_end_entry():
    h = Hdt()
    h.add(SERVO, "S1", tpu32(2))
    h.add(SERVO, "S2", tpu32(3))
    h.end_entry = False
    return h.build()[:8 + 2 * 16]  # the directory runs into the end of the data


def records_outside():
    h = Hdt()
    h.add(INFO, "INFO", data_area=0)
    h.add(SERVO, "S1", data_area=0)
    h.add(MOTOR, "M1", data_area=0xFFFFFFFF)
    h.add(PSD, "P1", data_area=LOAD_ADDRESS - 2)
    h.add(BATTERY, "BATT", data_area=0)   # not read, so not reported
    h.add(SERVO, "S2", tpu32(1))
    data = h.build()
    # a COMPASS whose record reaches 2 bytes past the end of the data
    h.add(COMPASS, "C1", data_area=LOAD_ADDRESS + len(data) + 16 - 20)
    return h.build()


def unterminated_names():
    h = Hdt()
    h.add(INFO, b"INFOXYZ", info(5, b"ABCDEFGHIJK", 255))
    h.add(SERVO, b"SERVO12", tpu32(2))
    h.add(SERVO, b"SERVO34", tpu32(2))
    return h.build()


def with_id(value):
    h = Hdt()
    h.hdt_id = value
    return h.build()


# ---- the cases: file maker and the option sets to run on it ---------------

def srec(builder, **kw):
    return lambda path: to_srec(builder(), path, **kw)


def lines(*text, newline="\n", final_newline=True):
    """A hand-made file of the given lines."""
    def make(path):
        body = newline.join(text) + (newline if final_newline else "")
        with open(path, "w", newline="") as f:
            f.write(body)
        return path
    return make


def hdt_lines(data, address=LOAD_ADDRESS, size=16):
    """S2 records of data, size bytes each."""
    return [srec_line("2", address + k, data[k:k + size], 3) for k in range(0, len(data), size)]


ALL_MODES = [[], ["-l"], ["-v"], ["-s"], ["-l", "-v", "-s"]]

def shipped_sample(path):
    """The sample HDT that the project ships (written by make_fixtures.py)."""
    here = os.path.dirname(os.path.abspath(__file__))
    shutil.copy(os.path.join(here, "../../tools/tablint/samples/striker.hex"), path)
    return path


# (case name, file name, file maker, option sets)
CASES = [
    ("sample", "striker.hex", shipped_sample, [["-l", "-v", "-s"]]),
    ("robot", "robot.hex", srec(robot, header="Soccer robot HDT"),
     ALL_MODES + [["-s", "-l"], ["-v", "-v", "-l"]]),
    ("robot-objcopy", "robot.srec", srec(robot, tool="objcopy"), [["-l"]]),
    ("robot-s3-long", "robot3.hex",
     srec(robot, header="long records", extra_args=["-address-length=4", "-line-length=520"]), [["-l"]]),
    ("robot-lower", "lower.hex", srec(robot, header="lower case", lowercase=True), [["-l"]]),
    ("findings", "findings.hex", srec(findings, header="Faulty HDT"), ALL_MODES),
    ("version2", "v2.hex", srec(version2, header="Version 2"), [[], ["-v", "-s"]]),
    ("version3", "v3.hex", srec(lambda: version(3), header="Version 3"), [["-v"]]),
    ("version4", "v4.hex", srec(lambda: version(4), header="Version 4"), [["-v"]]),
    ("version5", "v5.hex", srec(lambda: version(5), header="Version 5"), [["-v"]]),
    ("no-info", "noinfo.hex", srec(no_info, header="No INFO"), [[], ["-v", "-s"]]),
    ("empty", "empty.hex", srec(empty_directory, header="Empty"), [["-l"], ["-l", "-v", "-s"]]),
    ("no-s0", "nos0.hex", lines(*hdt_lines(robot()), "S804C1C0007A"), [["-l"]]),
    ("unterminated-names", "names.hex", srec(unterminated_names, header="Names"), [["-l", "-v", "-s"]]),
    # structures that lead outside the loaded data
    ("dir-ffffffff", "dirff.hex", srec(lambda: directory_at(0xFFFFFFFF)), [["-l"]]),
    ("dir-zero", "dir0.hex", srec(lambda: directory_at(0)), [["-l"]]),
    ("dir-last-byte", "dirlast.hex", srec(directory_at_last_byte), [["-l"]]),
    ("no-end-entry", "noend.hex", srec(without_end_entry), [["-l"]]),
    ("records-outside", "outside.hex", srec(records_outside, header="Outside"), [["-l", "-v", "-s"]]),
    ("short-header", "short.hex", srec(lambda: with_id(HDT_ID)[:4]), [[]]),
    ("bad-id", "badid.hex", srec(lambda: with_id(-2)), [[]]),
    ("start-c1c001", "c1c001.hex", srec(robot, address=LOAD_ADDRESS + 1), [[]]),
    ("s0-s9-only", "s0s9.hex", lines("S00600004844521B", "S9030000FC"), [[]]),
    # loader results as the program reports them
    ("srec-cat-no-end", "noend-srec.hex",
     lambda path: (to_srec(robot(), path, header="x"), strip_end_record(path))[0], [[]]),
    ("no-newline-no-end", "nonl.hex", lines(*hdt_lines(robot()), final_newline=False), [[]]),
    ("empty-line", "blank.hex", lines(hdt_lines(robot())[0], "", "S804C1C0007A"), [[]]),
    ("odd-line", "odd.hex", lines("S00600004844521B", "S2050C1C00012"), [[]]),
    ("bad-checksum", "sum.hex", lines("S00600004844521C"), [[]]),
    ("short-count", "count.hex", lines("S10200FD"), [[]]),
    ("below-first", "below.hex",
     lines(srec_line("2", LOAD_ADDRESS, b"\1\2", 3), srec_line("2", LOAD_ADDRESS - 1, b"\1", 3),
           "S804C1C0007A"), [[]]),
    ("beyond-buffer", "beyond.hex",
     lines(srec_line("2", LOAD_ADDRESS, b"\1\2", 3), srec_line("2", LOAD_ADDRESS + 100, b"\1", 3),
           "S804C1C0007A"), [[]]),
    ("empty-file", "nothing.hex", lines(final_newline=False), [[]]),
]


def strip_end_record(path):
    with open(path) as f:
        kept = [l for l in f if not l.startswith(("S7", "S8", "S9"))]
    with open(path, "w") as f:
        f.writelines(kept)
