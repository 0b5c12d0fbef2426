#!/usr/bin/env bash
# The lab and demo programs explain themselves: -h and --help print a usage
# text on standard output and exit 0; a wrong argument prints it on standard
# error, exits non-zero and leaves nothing behind (panel_demo once took
# "--help" for a screenshot's file name).
set -euo pipefail
bin=${VX_BIN:?}
lab=${VX_SOURCE_DIR:?}/tests/lab/netlab
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }

# program | text the usage must contain | wrong arguments, ';'-separated
cases=(
  "$bin/panel_demo|usage: panel_demo|--bogus;-x;a.ppm b.ppm"
  "$bin/vigilon-robot|expect-key K|--bogus;;--server;a.script b.script"
  "$lab|usage: netlab|bogus;;up;up x;down a b;mute"
)
for c in "${cases[@]}"; do
  IFS='|' read -r prog want wrongs <<<"$c"
  name=$(basename "$prog")
  for h in -h --help; do
    rc=0
    "$prog" "$h" >out.txt 2>err.txt </dev/null || rc=$?
    [ "$rc" = 0 ] || fail "$name $h: exit code $rc"
    grep -qF -- "$want" out.txt || fail "$name $h: no usage on standard output"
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
