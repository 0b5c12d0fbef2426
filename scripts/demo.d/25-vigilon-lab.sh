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
echo "Shows: Vigilon in the network lab. Three simulated robots, each in a network namespace"
echo "of its own (10.213.0.11 to .13), answer Vigilon's ICMP echo after Ctrl+R, connect to"
echo "it, draw on their panels and report their poses; a click on the red key of slot 0's"
echo "panel must reach that robot alone. Vigilon names a robot by its address, and its panel"
echo "by the address's last byte in hex (10.213.0.13 is \"Zentor: D\")."
bash "$VX_SOURCE_DIR/tests/monitor-net/lab_e2e.sh" "$VX_DEMO_OUT"
echo "Vigilon screenshots: demo-out/vigilon-main.png, demo-out/vigilon-panel-slot0.png"
