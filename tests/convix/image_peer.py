"""An independent reader and writer of controller images, written from the
file formats alone: the LZRW3-A stream, the compressed block, the binary
image file with its check values, and S-record image files. The tests use it
to cross-check what the program reads and writes."""

import struct

START = b"123456789012345678"
START_REF = -1


def _base(b0, b1, b2):
    key = (b0 << 8) ^ (b1 << 4) ^ b2
    return (((key * 40543) & 0xFFFFFFFF) >> 4 & 0x1FF) * 8


class _Table:
    def __init__(self):
        self.entry = [START_REF] * 4096
        self.cycle = 0

    def enter(self, base, pos):
        self.entry[base + self.cycle] = pos
        self.cycle = (self.cycle + 1) & 7


def compress(src, prefer_last=False):
    """LZRW3-A stream of src. With prefer_last, equal matches take the last
    entry instead of the first: another valid stream for the same input."""
    n = len(src)
    out = bytearray(4)
    table = _Table()
    near = far = None
    control_at = 4
    out += b"\0\0"
    control = 0
    items = 0
    pos = 0

    def item():
        nonlocal pos, control, near, far
        b = _base(src[pos], src[pos + 1], src[pos + 2])
        best_len, best_way = 0, 0
        for way in range(8):
            ref = table.entry[b + way]
            cand = START if ref == START_REF else src[ref:ref + 18]
            length = 0
            while length < 18 and cand[length] == src[pos + length]:
                length += 1
            if length > best_len or (prefer_last and length == best_len and length >= 3):
                best_len, best_way = length, way
        if best_len < 3:
            out.append(src[pos])
            if far is not None:
                table.enter(far, pos - 2)
            far, near = near, b
            pos += 1
        else:
            index = b + best_way
            out.append(((index >> 8) << 4) | (best_len - 3))
            out.append(index & 0xFF)
            control |= 1 << items
            if near is not None:
                if far is not None:
                    table.enter(far, pos - 2)
                    far = None
                table.enter(near, pos - 1)
                near = None
            table.enter(b, pos)
            pos += best_len

    while True:
        if len(out) > n:
            return bytes([1, 0, 0, 0]) + bytes(src)
        left = n - pos
        if left >= 288:
            for _ in range(16):
                item()
                items += 1
        elif left >= 18:
            item()
            items += 1
        elif left > 0:
            out.append(src[pos])
            pos += 1
            items += 1
        else:
            break
        if items == 16:
            out[control_at:control_at + 2] = struct.pack("<H", control)
            control_at = len(out)
            out += b"\0\0"
            control = 0
            items = 0
    if items == 0:
        del out[-2:]
    else:
        control |= (0xFFFF << items) & 0xFFFF
        out[control_at:control_at + 2] = struct.pack("<H", control)
    return bytes(out)


class StreamError(Exception):
    pass


def decompress(stream, capacity):
    if len(stream) < 4:
        raise StreamError("no flag word")
    if stream[0] == 1:
        if len(stream) - 4 > capacity:
            raise StreamError("too long")
        return bytes(stream[4:])
    table = _Table()
    out = bytearray()
    pending = 0
    i = 4
    bits = 0
    control = 0
    while i < len(stream):
        if bits == 0:
            if i + 2 > len(stream):
                raise StreamError("cut control word")
            control = stream[i] | stream[i + 1] << 8
            i += 2
            bits = 16
        if control & 1:
            if i + 2 > len(stream):
                raise StreamError("cut copy item")
            a, b = stream[i], stream[i + 1]
            i += 2
            length = (a & 0x0F) + 3
            index = (a & 0xF0) << 4 | b
            if len(out) + length > capacity:
                raise StreamError("too long")
            ref = table.entry[index]
            z = len(out)
            for k in range(length):
                out.append(START[k] if ref == START_REF else out[ref + k])
            if pending:
                p = z - pending
                table.enter(_base(out[p], out[p + 1], out[p + 2]), p)
                if pending == 2:
                    table.enter(_base(out[z - 1], out[z], out[z + 1]), z - 1)
                pending = 0
            table.enter(index & ~7, z)
        else:
            if i >= len(stream) or len(out) >= capacity:
                raise StreamError("cut literal or too long")
            out.append(stream[i])
            i += 1
            pending += 1
            if pending == 3:
                p = len(out) - 3
                table.enter(_base(out[p], out[p + 1], out[p + 2]), p)
                pending = 2
        control >>= 1
        bits -= 1
    return bytes(out)


def check_value(data):
    c = 0
    prev = 0
    for b in data:
        c = ((c << 1) & 0xFFFF) ^ 0x8005 if c & 0x8000 else (c << 1) & 0xFFFF
        c ^= (prev << 8) | b
        prev = b
    return c


def compressed_block(data, load, stream=None):
    if stream is None:
        stream = compress(data)
    return (b"QJ" + struct.pack(">III", len(data), (load + 10) & 0xFFFFFFFF, 1234567)
            + bytes(22) + stream)


def write_binary(name, load, entry, data, compressed=False, stream=None):
    if compressed:
        block = compressed_block(data, load, stream)
        header = b"B1" + bytes([len(name)]) + name + struct.pack(">IIII", load, len(block), entry, len(data))
        data = block
    else:
        header = b"B0" + bytes([len(name)]) + name + struct.pack(">III", load, len(data), entry)
    out = bytearray(header + struct.pack(">H", check_value(header)))
    for at in range(0, len(data), 1024):
        chunk = data[at:at + 1024]
        out += chunk + struct.pack(">H", check_value(chunk))
    return bytes(out)


class FormatError(Exception):
    pass


def read_binary(blob):
    """(name, load, entry, data, stored_block) of a binary image file."""
    if blob[0:1] != b"B" or blob[1:2] not in (b"0", b"1"):
        raise FormatError("kind")
    compressed = blob[1:2] == b"1"
    n = blob[2]
    hlen = 3 + n + 12 + (4 if compressed else 0)
    header = blob[:hlen]
    if struct.unpack(">H", blob[hlen:hlen + 2])[0] != check_value(header):
        raise FormatError("header check value")
    name = header[3:3 + n]
    load, size, entry = struct.unpack(">III", header[3 + n:15 + n])
    pos = hlen + 2
    data = bytearray()
    while len(data) < size:
        k = min(1024, size - len(data))
        chunk = blob[pos:pos + k]
        if struct.unpack(">H", blob[pos + k:pos + k + 2])[0] != check_value(chunk):
            raise FormatError("data check value")
        data += chunk
        pos += k + 2
    if not compressed:
        return name, load, entry, bytes(data), None
    expanded = struct.unpack(">I", header[15 + n:19 + n])[0]
    return name, load, entry, decompress(bytes(data[36:]), expanded), bytes(data)


def srec_line(kind, address, data=b""):
    width = {"2": 3, "8": 3, "3": 4, "7": 4}.get(kind, 2)
    body = bytes([width + len(data) + 1]) + address.to_bytes(width, "big") + bytes(data)
    return "S%s%s%02X\r\n" % (kind, body.hex().upper(), 0xFF - (sum(body) & 0xFF))


def write_srec(name, load, entry, data, compressed=False, per_line=21, kind="3"):
    if compressed:
        data = compressed_block(data, load)
    lines = [srec_line("0", 0, name[:12])]
    for at in range(0, len(data), per_line):
        lines.append(srec_line(kind, load + at, data[at:at + per_line]))
    lines.append(srec_line({"1": "9", "2": "8", "3": "7"}[kind], entry))
    return "".join(lines).encode()
