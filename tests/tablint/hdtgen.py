"""Writes hardware description tables (HDT) for Tablint's tests.

Written from the HDT layout alone: a header (ID 123456789 and the directory
address), a directory of 16-byte entries ended by type id -1, and the device
records. Every multi-byte field is big-endian; the HDT is loaded at 0xC1C000.
The binary is turned into S-records by srec_cat or objcopy, the real tools.
"""
import struct
import subprocess

LOAD_ADDRESS = 0xC1C000
HDT_ID = 123456789

MOTOR, PSD, SERVO, QUAD, BUMP, IR = -100, -200, -300, -400, -500, -600
VW, BATTERY, COMPASS, IRTV = -700, -800, -900, -1000
STARTIMAGE, STARTMELODY, REMOTE, PPWA, LATCH = -1100, -1200, -1300, -1400, -1500
INFO, WAIT, DATA = -10000, -11000, -30000

LATCH_BLOCK = 0xE00800
INPUT_LATCH_BLOCK = 0xE01000
PORTE = 0xFFFA13


def s16(v):
    return struct.pack(">h", v)


def s32(v):
    return struct.pack(">i", v)


def u32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def record(size, fields):
    """A record of `size` bytes; fields maps offset -> packed bytes."""
    out = bytearray(size)
    for off, data in fields.items():
        out[off:off + len(data)] = data
    return bytes(out)


# ---- device records, field offsets as the controller lays them out -------

def motor(tpu, latch, fbit, bbit, driver=1):
    return record(28, {0: s32(driver), 4: s32(tpu), 8: s32(100), 12: s32(20000),
                       16: u32(latch), 20: s16(fbit), 22: s16(bbit)})


def psd(tpu, in_addr, in_bit, out_addr, out_bit, driver=1):
    return record(20, {0: s16(driver), 2: s16(tpu), 4: u32(in_addr), 8: s16(in_bit),
                       12: u32(out_addr), 16: s16(out_bit)})


def tpu32(tpu, driver=1, size=12):
    """SERVO, BUMP and IR: a 32-bit driver number, then the TPU channel."""
    return record(size, {0: s32(driver), 4: s32(tpu)})


def quad(master, slave, driver=1):
    return record(16, {0: s32(driver), 4: s32(master), 8: s32(slave)})


def compass(channel, pc, pc_pin, cal, cal_pin, sdo, sdo_pin, driver=1):
    return record(22, {0: s16(driver), 2: s16(channel), 4: u32(pc), 8: s16(pc_pin),
                       10: u32(cal), 14: s16(cal_pin), 16: u32(sdo), 20: s16(sdo_pin)})


def tpu16(channel, driver=1):
    """IRTV and PPWA: a 16-bit driver number, then the TPU channel."""
    return record(8, {0: s16(driver), 2: s16(channel)})


def info(version, name, robot_id, driver=1):
    """INFO: name is up to 11 bytes, NUL-terminated when shorter."""
    raw = name.encode() if isinstance(name, str) else name
    return record(56, {0: s32(driver), 4: s32(version), 44: raw[:11], 55: bytes([robot_id])})


def opaque(size=8):
    """A record of a type whose fields Tablint does not read."""
    return record(size, {0: s32(1)})


class Hdt:
    """An HDT being put together: entries in directory order."""

    def __init__(self):
        self.entries = []  # (type_id, semantics, name bytes, record bytes or None, data_area or None)
        self.directory_address = None
        self.hdt_id = HDT_ID
        self.end_entry = True

    def add(self, type_id, name, rec=None, semantics=0, data_area=None):
        """name: str (NUL-padded to 7 bytes) or 7 raw bytes used as they are."""
        raw = name.encode() if isinstance(name, str) else name
        raw = (raw + bytes(7))[:7]
        self.entries.append((type_id, semantics, raw, rec if rec is not None else b"", data_area))
        return self

    def build(self):
        """The HDT bytes: header, directory, end entry, then every record at an even address."""
        directory_offset = 8
        n = len(self.entries) + (1 if self.end_entry else 0)
        at = directory_offset + 16 * n
        placed = []
        blobs = bytearray()
        for type_id, sem, name, rec, data_area in self.entries:
            if data_area is None:
                data_area = LOAD_ADDRESS + at
                blobs += rec
                at += len(rec)
                if at % 2:
                    blobs += b"\0"
                    at += 1
            placed.append((type_id, sem, name, data_area))
        out = bytearray()
        dir_addr = self.directory_address
        if dir_addr is None:
            dir_addr = LOAD_ADDRESS + directory_offset
        out += s32(self.hdt_id) + u32(dir_addr)
        for type_id, sem, name, data_area in placed:
            out += s16(type_id) + s16(sem) + name + b"\0" + u32(data_area)
        if self.end_entry:
            out += s16(-1) + bytes(14)
        out += blobs
        return bytes(out)


def to_srec(data, path, tool="srec_cat", header="", address=LOAD_ADDRESS, lowercase=False,
            extra_args=()):
    """Writes data at `address` as an S-record file with srec_cat or objcopy."""
    binary = path + ".bin"
    with open(binary, "wb") as f:
        f.write(data)
    if tool == "srec_cat":
        cmd = ["srec_cat", binary, "-binary", "-offset", hex(address), "-o", path, "-motorola",
               "-execution-start-address=%#x" % address]
        if header:
            cmd += ["-header", header]
        cmd += list(extra_args)
    elif tool == "objcopy":
        # objcopy names the header after its input file and ends lines with CR LF.
        cmd = ["objcopy", "-I", "binary", "-O", "srec", "--change-addresses", hex(address)]
        cmd += list(extra_args) + [binary, path]
    else:
        raise ValueError(tool)
    subprocess.run(cmd, check=True)
    if lowercase:
        with open(path, "rb") as f:
            lines = f.read().split(b"\n")
        with open(path, "wb") as f:
            f.write(b"\n".join(l[:2] + l[2:].lower() for l in lines))
    return path


def srec_line(rtype, address, data, alen):
    """One hand-made record line, for files that the real tools never write."""
    body = address.to_bytes(alen, "big") + bytes(data)
    count = len(body) + 1
    checksum = 0xFF - ((count + sum(body)) & 0xFF)
    return "S%s%02X%s%02X" % (rtype, count, body.hex().upper(), checksum)
