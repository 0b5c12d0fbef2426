#!/usr/bin/env bash
# Throughput of ferrix itself over a pseudo-terminal with socat on the far
# end, one byte per serial call as on a real line. A 115200-baud line moves
# 11520 bytes/s; ferrix must never be what holds a transfer back.
#   env: VX_BIN (build/bin), FERRIX_BENCH_MB (default 1)
set -euo pipefail
bin=${VX_BIN:-build/bin}/ferrix
mb=${FERRIX_BENCH_MB:-1}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
size=$((mb * 1048576))

now_ns() { date +%s%N; }
rate() { # bytes nanoseconds
  python3 -c "import sys; b,n=int(sys.argv[1]),int(sys.argv[2]); print('%d bytes in %.2f s: %.0f bytes/s (%.1f x a 115200-baud line)' % (b, n/1e9, b/(n/1e9), b/(n/1e9)/11520))" "$1" "$2"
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
echo "download: $(rate "$size" $((t1 - t0)))"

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
echo "upload (NULL mode): $(rate "$size" $((t1 - t0)))"
