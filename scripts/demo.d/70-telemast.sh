#!/usr/bin/env bash
# Telemast on a simulated radio ring of three robots; screenshots of the
# settings window and the robots' panels.
set -euo pipefail
python3 "$(dirname "$0")/telemast_demo.py"
echo "telemast screenshot: demo-out/telemast.png"
