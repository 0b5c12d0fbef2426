#!/usr/bin/env bash
# Throughput of ferrix itself over a pseudo-terminal with socat on the far
# end, one byte per serial call as on a real line. A 115200-baud line moves
# 11520 bytes/s; ferrix must never be what holds a transfer back.
#   ferrix_throughput.sh [--quick]   (--quick: 64 KiB instead of 1 MiB)
#   env: VX_BIN (build/bin), FERRIX_BENCH_KB (default 1024)
set -euo pipefail
bin=${VX_BIN:-build/bin}/ferrix
kb=${FERRIX_BENCH_KB:-1024}
case "${1:-}" in
  "") ;;
  --quick) kb=64 ;;
  *) echo "usage: ferrix_throughput.sh [--quick]" >&2; exit 2 ;;
esac
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
size=$((kb * 1024))

now_ns() { date +%s%N; }
rate() { # what bytes nanoseconds
  python3 -c "import sys; w,b,n=sys.argv[1],int(sys.argv[2]),int(sys.argv[3]); r=b/(n/1e9); print('%s, %d bytes: %.0f bytes/s  (goal at least 11520 bytes/s; yardstick a 115200-baud line, 11520 bytes/s; %.1f x the line, %.2f s)' % (w, b, r, r/11520, n/1e9))" "$1" "$2" "$3"
}
wait_link() { for _ in $(seq 100); do [ -e "$1" ] && return 0; sleep 0.05; done; echo "no pty from socat" >&2; exit 1; }

# Download: the file goes out byte by byte, socat stores what arrives.
head -c "$size" /dev/urandom > "$work/send.bin"
socat -u PTY,raw,echo=0,wait-slave,link="$work/tty-down" CREATE:"$work/arrived.bin" &
wait_link "$work/tty-down"
t0=$(now_ns)
"$bin" -c "$work/tty-down" -nohandshake "$work/send.bin" </dev/null >/dev/null
t1=$(now_ns)
wait
cmp -s "$work/send.bin" "$work/arrived.bin" || { echo "download arrived changed" >&2; exit 1; }
rate "ferrix download" "$size" $((t1 - t0))

# Upload in NULL mode: socat plays the controller and ends with a zero byte.
head -c "$size" /dev/urandom | tr '\000' '\001' > "$work/controller.bin"
# The far end must stay open until ferrix has read everything: a pty whose
# master closes hangs up its slave and drops what was still queued.
{ cat "$work/controller.bin"; printf '\000'; } > "$work/stream.bin"
mkfifo "$work/feed"
socat -u OPEN:"$work/feed" PTY,raw,echo=0,wait-slave,link="$work/tty-up" &
exec 3>"$work/feed"
wait_link "$work/tty-up"
cat "$work/stream.bin" >&3 &
t0=$(now_ns)
"$bin" -c "$work/tty-up" -nohandshake -r NULL "$work/received.bin" </dev/null >/dev/null
t1=$(now_ns)
exec 3>&-
wait
cmp -s "$work/controller.bin" "$work/received.bin" || { echo "upload arrived changed" >&2; exit 1; }
rate "ferrix upload, NULL mode" "$size" $((t1 - t0))
