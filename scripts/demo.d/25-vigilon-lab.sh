#!/usr/bin/env bash
# Vigilon at work in the network lab: three simulated robots in namespaces of
# their own, Vigilon discovers them with Ctrl+R, mirrors their panels, and a
# click on slot 0's panel sends its red key back to that robot.
set -euo pipefail
export VX_SOURCE_DIR=${VX_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
if [ "$(id -u)" != 0 ]; then
  echo "the network lab needs root: Vigilon stage skipped"
  exit 0
fi
bash "$VX_SOURCE_DIR/tests/monitor-net/lab_e2e.sh" "$VX_DEMO_OUT"
echo "Vigilon screenshots: demo-out/vigilon-main.png, demo-out/vigilon-panel-slot0.png"
