#!/usr/bin/env python3
"""Independent radio frame writer and reader, written from the frame format
alone, cross-checked against the library's frame tool in both directions.

Frame: 20 x 0x55, 2 x 0xFF, 0xC6, then type, to, from, next, len, payload,
checksum (sum of the decoded values mod 256), each value sent as the three
bytes v, v^0xF0, v^0x0F; then 16 x 0x0A."""
import random
import subprocess
import sys

PREAMBLE = bytes([0x55] * 20 + [0xFF] * 2 + [0xC6])
TRAILER = bytes([0x0A] * 16)


def code(v):
    return bytes([v, v ^ 0xF0, v ^ 0x0F])


def vote(g):
    a, b, c = g[0], g[1] ^ 0xF0, g[2] ^ 0x0F
    out = 0
    for bit in range(7, -1, -1):
        n = ((a >> bit) & 1) + ((b >> bit) & 1) + ((c >> bit) & 1)
        out |= (1 if n >= 2 else 0) << bit
    return out


def write_frame(t, to, frm, nxt, payload):
    vals = [t, to, frm, nxt, len(payload)] + list(payload)
    vals.append(sum(vals) & 0xFF)
    return PREAMBLE + b"".join(code(v) for v in vals) + TRAILER


def read_frames(wire):
    """Frames in a byte stream: (type, to, from, next, payload, ok)."""
    frames, vals, group, collecting = [], [], [], False
    for c in wire:
        if c == 0xC6 and not (collecting and 4 <= len(vals) < 240):
            collecting, vals, group = True, [], []
            continue
        if not collecting or len(vals) >= 240:
            collecting = False
            continue
        group.append(c)
        if len(group) == 3:
            vals.append(vote(group))
            group = []
        if len(vals) >= 6 and len(vals) >= vals[4] + 6:
            n = vals[4]
            ok = (sum(vals[:5 + n]) & 0xFF) == vals[5 + n]
            frames.append((vals[0], vals[1], vals[2], vals[3], bytes(vals[5:5 + n]), ok))
            collecting, vals = False, []
    return frames


def tool(path, mode, text):
    r = subprocess.run([path, mode], input=text, capture_output=True, text=True, check=True)
    return r.stdout.splitlines()


def main():
    frametool = sys.argv[1]
    rnd = random.Random(20261217)
    cases = [(0, 3, 0, 3, b""), (1, 5, 0, 5, bytes([10, 1])), (3, 255, 1, 2, bytes(16)),
             (2, 0, 15, 1, bytes([0x36, 0xC6, 0xC9] * 16 + [0xC6, 0x36])), (4, 255, 1, 255, b"")]
    for _ in range(300):
        n = rnd.randint(0, 50)
        cases.append((rnd.randint(0, 5), rnd.choice([rnd.randint(0, 15), 255]), rnd.randint(0, 15),
                      rnd.randint(0, 15), bytes(rnd.randrange(256) for _ in range(n))))
    failures = 0

    # The library writes, the peer reads (and both write the same bytes).
    lines = "".join("%d %d %d %d %s\n" % (t, to, f, nx, p.hex() or "-") for t, to, f, nx, p in cases)
    wires = tool(frametool, "encode", lines)
    for case, hexwire in zip(cases, wires):
        wire = bytes.fromhex(hexwire)
        if wire != write_frame(*case):
            print("FAIL: library frame differs from the peer's for", case)
            failures += 1
        got = read_frames(wire)
        if got != [case + (True,)]:
            print("FAIL: peer read", got, "for", case)
            failures += 1

    # The peer writes a stream of frames with noise and one damaged copy per
    # group here and there; the library reads them.
    stream = bytearray()
    for case in cases:
        w = bytearray(write_frame(*case))
        for pos in range(23, len(w) - 16, 3):
            if rnd.random() < 0.3:
                bad = rnd.randrange(256)
                # Among the first four values a 0xC6 on the wire is a new
                # start by design; the vote only mends other damage there.
                if pos < 23 + 12 and bad == 0xC6:
                    bad = 0x00
                w[pos + rnd.randrange(3)] = bad
        stream += bytes([0x55, 0x0A, 0xFF]) + w
    decoded = tool(frametool, "decode", stream.hex() + "\n")
    expect = ["%d %d %d %d %s ok" % (t, to, f, nx, p.hex() or "-") for t, to, f, nx, p in cases]
    if decoded != expect:
        print("FAIL: library read %d frames, %d expected" % (len(decoded), len(expect)))
        for a, b in zip(decoded, expect):
            if a != b:
                print("  first difference: got", a, "expected", b)
                break
        failures += 1

    # An overlong payload is refused by the library's writer.
    if tool(frametool, "encode", "2 0 1 2 %s\n" % ("00" * 51)) != ["refused"]:
        print("FAIL: 51-byte payload not refused")
        failures += 1

    print("%d passed, %d failed" % (len(cases) * 2 + 2 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
