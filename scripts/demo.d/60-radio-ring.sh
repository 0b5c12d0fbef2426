#!/usr/bin/env bash
# A simulated radio ring: master robot, a member robot and the PC station on
# the air hub; the ring status of every station goes to radio-ring.txt.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "Shows: a radio token ring on the simulated air: robot 1 as ring master, robot 2, and"
echo "the PC as station 0 (the role Telemast plays); each station's view of the ring, a key"
echo "and a display command passed over it, a robot switched off and dropped from the ring."
python3 sim/radio/ring_demo.py "$VX_BIN" | tee "$VX_DEMO_OUT/radio-ring.txt"
