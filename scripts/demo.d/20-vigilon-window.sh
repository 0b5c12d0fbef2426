#!/usr/bin/env bash
# Vigilon's main window as it starts (empty robot map, field view, log) and
# its About window. Robots appear in the lab stage.
set -euo pipefail
out=$VX_DEMO_OUT
echo "Shows: Vigilon's main window as it starts, before any robot is found (robot map,"
echo "message log, 3-D field view), its About window, and Ctrl+Q ending it."
(cd "$VX_BIN" && exec ./vigilon) >"$out/vigilon-window.txt" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

find_window() {
  local i id
  for i in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "no window $1" >&2
  return 1
}

win=$(find_window '^Vigilon for Mobile Robot Network$')
sleep 0.5
import -window "$win" "$out/vigilon-main-window.png"
xdotool mousemove --sync --window "$win" 137 12 click 1
about=$(find_window '^About Vigilon$')
sleep 0.3
import -window "$about" "$out/vigilon-about.png"
xdotool mousemove --sync --window "$about" 150 167 click 1
xdotool mousemove --sync --window "$win" 300 150 key ctrl+q
for i in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wait "$pid" && echo "Ctrl+Q: vigilon ended with exit code 0"
trap - EXIT
echo "vigilon screenshots: demo-out/vigilon-main-window.png, demo-out/vigilon-about.png"
