#!/usr/bin/env python3
"""Writes the sample images that the demo and the manual tries use: a boot
image and an operating-system image as S-record files. Their data is made up
(a repeating pattern of code-like words), with what a self-extracting image
needs: 00 00 04 00 at offset 4, the four bytes at 964 zero in the boot image
and set in the operating-system image. Run it in this folder to renew them."""

import random


def srec_line(kind, address, data=b""):
    width = {"2": 3, "8": 3, "3": 4, "7": 4}.get(kind, 2)
    body = bytes([width + len(data) + 1]) + address.to_bytes(width, "big") + bytes(data)
    return "S%s%s%02X\r\n" % (kind, body.hex().upper(), 0xFF - (sum(body) & 0xFF))


def image(size, seed, patch):
    rnd = random.Random(seed)
    words = [rnd.randrange(65536) for _ in range(64)]
    out = bytearray()
    while len(out) < size:
        if rnd.random() < 0.6:
            w = rnd.choice(words[:16])
        else:
            w = rnd.choice(words)
        out += w.to_bytes(2, "big")
    out = out[:size]
    out[0:4] = b"\x00\x00\x80\x00"
    out[4:8] = b"\x00\x00\x04\x00"
    out[964:968] = patch
    return bytes(out)


def write(path, name, load, entry, data):
    lines = [srec_line("0", 0, name)]
    for at in range(0, len(data), 21):
        lines.append(srec_line("3", load + at, data[at:at + 21]))
    lines.append(srec_line("7", entry))
    with open(path, "w", newline="") as f:
        f.write("".join(lines))


write("boot.hex", b"boot", 0x00000000, 0x00000400, image(4096, 1, b"\0\0\0\0"))
write("vantix.hex", b"vantix", 0x00010000, 0x00010400, image(65536, 2, b"\x00\x01\x00\x00"))
