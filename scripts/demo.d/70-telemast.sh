#!/usr/bin/env bash
# Telemast on a simulated radio ring of three robots; screenshots of the
# settings window and the robots' panels.
set -euo pipefail
echo "Shows: Telemast as station 0 on a simulated ring of three robots (robot 1 the master):"
echo "Start pressed in its settings window, a panel opening for each robot as it joins, and"
echo "what each robot draws on it."
python3 "$(dirname "$0")/telemast_demo.py"
echo "telemast screenshot: demo-out/telemast.png"
