#!/usr/bin/env bash
# Every program explains itself: --help prints a usage text on standard
# output, nothing on standard error, and exits 0 at once, with no display and
# no window (Telemast once printed the toolkit's options and opened its
# window). The lab and demo programs also take -h, and a wrong argument
# prints their usage on standard error, exits non-zero and leaves nothing
# behind (panel_demo once took "--help" for a screenshot's file name).
set -euo pipefail
unset DISPLAY
bin=${VX_BIN:?}
lab=${VX_SOURCE_DIR:?}/tests/lab/netlab
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# A program that opens a window or waits for input has not returned by then.
help_limit=10

# program | text the usage must contain | help options | wrong arguments, ';'-separated
cases=(
  "$bin/panel_demo|usage: panel_demo|-h --help|--bogus;-x;a.ppm b.ppm"
  "$bin/vigilon-robot|expect-key K|-h --help|--bogus;;--server;a.script b.script"
  "$lab|usage: netlab|-h --help|bogus;;up;up x;down a b;mute"
  "$bin/vigilon|VIGILON_SERVER_ADDRESS|--help|"
  "$bin/telemast|Usage: telemast [toolkit window options]|--help|"
  "$bin/convix|Usage: Convix <HEX file>|--help|"
  "$bin/tablint|[OPTIONS] <HEXFILE>|--help|"
  "$bin/ferrix|-c <DEVICE>|--help|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r prog want helps wrongs <<<"$c"
  name=$(basename "$prog")
  for h in $helps; do
    rc=0
    timeout "$help_limit" "$prog" "$h" >out.txt 2>err.txt </dev/null || rc=$?
    if [ "$rc" = 124 ]; then
      fail "$name $h: still running after $help_limit s"
    elif [ "$rc" != 0 ]; then
      fail "$name $h: exit code $rc"
    fi
    grep -qF -- "$want" out.txt || fail "$name $h: no usage on standard output"
    [ ! -s err.txt ] || fail "$name $h: standard error: $(head -c 200 err.txt)"
  done
  IFS=';' read -r -a args_list <<<"$wrongs"
  for args in "${args_list[@]}"; do
    rc=0
    # shellcheck disable=SC2086  # the words of one case
    "$prog" $args >out.txt 2>err.txt </dev/null || rc=$?
    [ "$rc" != 0 ] || fail "$name '$args': exit code 0"
    grep -qF -- "usage:" err.txt || fail "$name '$args': no usage on standard error"
  done
done
leftover=$(ls -A | grep -v -x -e out.txt -e err.txt || true)
[ -z "$leftover" ] || fail "files left behind: $leftover"
[ "$fails" = 0 ] && echo "usage texts: all programs explain themselves"
exit $((fails > 0))
