#!/usr/bin/env python3
"""Writes the committed files made from the HDT layout: the sample HDT that
the demo lists and checks, and the seeds of the two fuzz targets.

  tests/tablint/make_fixtures.py      (from the source tree's top)
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "../.."))
sys.path.insert(0, HERE)
from hdtgen import *  # noqa: E402,F401,F403
import cases  # noqa: E402


def sample():
    """A soccer robot with a few deliberate findings."""
    h = Hdt()
    h.add(INFO, "INFO", info(4, "Striker", 7))
    h.add(MOTOR, "LEFT", motor(0, LATCH_BLOCK, 0, 1), semantics=1)
    h.add(MOTOR, "RIGHT", motor(1, LATCH_BLOCK, 2, 2), semantics=2)        # one line twice
    h.add(MOTOR, "KICKER", motor(2, 0xE01802, 0, 1), semantics=3)          # a UART register
    h.add(QUAD, "ENC_L", quad(3, 4), semantics=1)
    h.add(QUAD, "ENC_R", quad(5, 6), semantics=2)
    h.add(SERVO, "CAMPAN", tpu32(7))
    h.add(SERVO, "GRIP", tpu32(7))                                          # TPU channel taken
    h.add(PSD, "PSD_F", psd(8, INPUT_LATCH_BLOCK, 0, LATCH_BLOCK, 5), semantics=1)
    h.add(PSD, "PSD_L", psd(8, INPUT_LATCH_BLOCK, 1, LATCH_BLOCK, 5), semantics=2)
    h.add(PSD, "PSD_R", psd(8, INPUT_LATCH_BLOCK + 1, 2, LATCH_BLOCK, 5), semantics=3)  # inlatch 10 of 8
    h.add(COMPASS, "COMPAS", compass(9, PORTE, 0, PORTE, 1, LATCH_BLOCK, 4))
    h.add(IRTV, "IRTV", tpu16(10))
    h.add(BUMP, "BUMP", tpu32(11))
    h.add(IR, "IR_L", tpu32(12))
    h.add(IR, "IR_R", tpu32(15))                                            # no channel 15
    h.add(VW, "DRIVE", opaque(40))
    h.add(BATTERY, "BATT", opaque())
    h.add(-1600, "GYRO", opaque())                                          # unknown type
    return h.build()


def write_seed(target, name, data):
    folder = os.path.join(TOP, "tests/fuzz-seeds", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    os.chdir(os.path.join(TOP, "tools/tablint/samples"))
    to_srec(sample(), "striker.hex", header="Striker HDT")
    os.remove("striker.hex.bin")
    with open("striker.hex", "rb") as f:
        write_seed("tablint_fuzz", "striker.hex", f.read())
    for name, builder in [("findings", cases.findings), ("version2", cases.version2),
                          ("outside", cases.records_outside), ("sample", sample)]:
        write_seed("tablint_hdt_fuzz", name + ".bin", builder())
    small = Hdt().add(INFO, "INFO", info(2, "x", 1)).add(PSD, "P", psd(1, LATCH_BLOCK, 1, PORTE, 2))
    text = "\n".join(["S00600004844521B"] + cases.hdt_lines(small.build()) + ["S804C1C0007A", ""])
    write_seed("tablint_fuzz", "small.hex", text.encode())
    write_seed("tablint_fuzz", "crlf.hex", text.replace("\n", "\r\n").encode())


if __name__ == "__main__":
    main()
