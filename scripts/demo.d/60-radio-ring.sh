#!/usr/bin/env bash
# A simulated radio ring: master robot, a member robot and the PC station on
# the air hub; the ring status of every station goes to radio-ring.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 sim/radio/ring_demo.py "$VX_BIN" | tee "$VX_DEMO_OUT/radio-ring.txt"
