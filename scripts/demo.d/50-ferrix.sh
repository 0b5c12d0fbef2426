#!/usr/bin/env bash
# Ferrix stage: one ferrix sends a file, a second one receives it, over a
# null-modem cable made of two pseudo-terminals that socat joins; the file
# that arrived is compared with the one sent.
set -euo pipefail
out=${VX_DEMO_OUT:?}
bin=${VX_BIN:?}/ferrix
work=$(mktemp -d)
socat_pid=
receiver_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [ -n "$receiver_pid" ] && kill "$receiver_pid" 2>/dev/null || true
  [ -n "$socat_pid" ] && kill "$socat_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
echo "Shows: Ferrix sending a file of every byte value at 57600 baud and a second Ferrix"
echo "receiving it, over a null-modem cable made of two pseudo-terminals."

# Every byte value, so that nothing on the way may translate or swallow one.
python3 -c "import sys; sys.stdout.buffer.write(bytes(range(256)) * 64 + b'Ferrix demo\n')" > "$out/ferrix-sent.bin"
size=$(stat -c %s "$out/ferrix-sent.bin")

socat PTY,raw,echo=0,link="$work/pc" PTY,raw,echo=0,link="$work/controller" &
socat_pid=$!
for _ in $(seq 100); do [ -e "$work/pc" ] && [ -e "$work/controller" ] && break; sleep 0.05; done

# The receiving side stops on a key; its keyboard is a pipe the stage holds.
mkfifo "$work/keys"
"$bin" -c "$work/controller" -b 57600 -nohandshake -r "$out/ferrix-received.bin" \
  < "$work/keys" > "$out/ferrix-receive.log" 2>&1 &
receiver_pid=$!
exec 3>"$work/keys"
for _ in $(seq 100); do grep -q 'Starting upload: 0 Bytes' "$out/ferrix-receive.log" && break; sleep 0.05; done

"$bin" -c "$work/pc" -b 57600 -nohandshake "$out/ferrix-sent.bin" > "$out/ferrix-send.log" 2>&1

for _ in $(seq 200); do grep -q "Starting upload: $size Bytes" "$out/ferrix-receive.log" && break; sleep 0.05; done
printf k >&3   # the key that ends the reception
exec 3>&-
wait "$receiver_pid"
receiver_pid=

if cmp "$out/ferrix-sent.bin" "$out/ferrix-received.bin"; then
  echo "ferrix: $size bytes sent and received over a pty pair, identical" | tee "$out/ferrix-result.txt"
else
  echo "ferrix: the received file differs from the sent one" | tee "$out/ferrix-result.txt"
  exit 1
fi
tr '\r' '\n' < "$out/ferrix-send.log" | grep . | tail -n 1
tr '\r' '\n' < "$out/ferrix-receive.log" | grep . | tail -n 1
