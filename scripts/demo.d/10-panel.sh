#!/usr/bin/env bash
# The robot console panel on its own: text, menu line, camera picture, lines.
set -euo pipefail
echo "Shows: the robot console panel that both monitors build in, drawn through the"
echo "controller's display calls: text, a menu line, a camera picture with a box over it."
"$VX_BIN/panel_demo" "$VX_DEMO_OUT/panel.ppm"
convert "$VX_DEMO_OUT/panel.ppm" "$VX_DEMO_OUT/panel.png"
rm -f "$VX_DEMO_OUT/panel.ppm"
echo "panel screenshot: demo-out/panel.png"
