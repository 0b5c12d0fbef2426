#!/usr/bin/env bash
# The robot console panel on its own: text, menu line, camera picture, lines.
set -euo pipefail
"$VX_BIN/panel_demo" "$VX_DEMO_OUT/panel.ppm"
convert "$VX_DEMO_OUT/panel.ppm" "$VX_DEMO_OUT/panel.png"
rm -f "$VX_DEMO_OUT/panel.ppm"
echo "panel screenshot: demo-out/panel.png"
