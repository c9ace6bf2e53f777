#!/usr/bin/env bash
# kxsim: the lines it shows for a new state file and after changes, bad
# arguments, damaged files, and readers never seeing a half-written file.
set -uo pipefail
build=${1:?usage: kxsim.sh BUILD_DIR}
kxsim=$build/kxsim
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KX_SIM_FILE=$work/state/kx/sim
fail=0

expect_show() {  # what, expected first lines
  local got
  got=$("$kxsim" show 2>"$work/err" | head -n "$(wc -l <<<"$2")")
  if [ "$got" != "$2" ]; then
    printf 'FAIL: %s: kxsim show gave\n%s\nexpected\n%s\n' "$1" "$got" "$2"
    fail=1
  fi
}

expect_status() {  # what, status, command...
  local what=$1 want=$2
  shift 2
  "$kxsim" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: 'kxsim $*' exited $got, expected $want"
    fail=1
  fi
  if [ "$want" = 2 ] && ! grep -q '^usage: kxsim' "$work/err"; then
    echo "FAIL: $what: 'kxsim $*' printed no usage line on stderr"
    fail=1
  fi
}

defaults='card present
level 1
last_write none
joystick_a 40 40
joystick_b none
buttons a1=up a2=up b1=up b2=up'

expect_show "a new state file" "$defaults"
[ -f "$KX_SIM_FILE" ] || { echo "FAIL: kxsim show did not create $KX_SIM_FILE"; fail=1; }
[ "$("$kxsim")" = "$("$kxsim" show)" ] || { echo "FAIL: kxsim alone differs from kxsim show"; fail=1; }

expect_status "level 5" 0 level 5
expect_show "after level 5" 'card present
level 5
last_write none'
grep -qx 'level 5' "$work/out" || { echo "FAIL: a change does not print the new state"; fail=1; }

expect_status "card absent" 0 card absent
expect_show "a pulled card keeps its level" 'card absent
level 5'

"$kxsim" joystick a 12 34 >/dev/null && "$kxsim" joystick b sweep >/dev/null &&
  "$kxsim" button a2 down >/dev/null && "$kxsim" button b1 down >/dev/null && "$kxsim" card present >/dev/null
expect_show "sticks and buttons" 'card present
level 5
last_write none
joystick_a 12 34
joystick_b sweep
buttons a1=up a2=down b1=down b2=up'
"$kxsim" joystick a none >/dev/null
expect_show "stick unplugged" 'card present
level 5
last_write none
joystick_a none'

expect_status "reset" 0 reset
expect_show "after reset" "$defaults"

while read -r args; do
  # shellcheck disable=SC2086
  expect_status "bad arguments" 2 $args
done <<'BAD'
level 0
level 17
level five
level
level 5 6
card maybe
joystick c 1 2
joystick a 1
joystick a -1 2
joystick a 1 99999
button a3 down
button a1 pressed
show more
frobnicate
BAD
expect_show "bad arguments change nothing" "$defaults"

# A damaged file: kxsim says what it cannot read, shows the defaults for it
# and a change writes a whole file again.
printf 'card absent\nlevel 99\nnonsense\n' >"$KX_SIM_FILE"
"$kxsim" show >"$work/out" 2>"$work/err"
grep -q 'line 2' "$work/err" || { echo "FAIL: damaged line 2 not reported"; cat "$work/err"; fail=1; }
grep -qx 'card absent' "$work/out" || { echo "FAIL: readable items of a damaged file are lost"; fail=1; }
grep -qx 'level 1' "$work/out" || { echo "FAIL: an unreadable level does not fall back to 1"; fail=1; }
"$kxsim" level 3 >/dev/null 2>&1
"$kxsim" show >/dev/null 2>"$work/err"
[ -s "$work/err" ] && { echo "FAIL: the file is still damaged after a change:"; cat "$work/err"; fail=1; }

# Readers never see half a file while changes are written.
"$kxsim" reset >/dev/null
(
  for i in $(seq 1 100); do
    "$kxsim" level $((i % 16 + 1)) >/dev/null
    "$kxsim" joystick a $((i * 7 % 4096)) $((i * 13 % 4096)) >/dev/null
  done
) &
writer=$!
torn=0
while kill -0 "$writer" 2>/dev/null; do
  text=$(cat "$KX_SIM_FILE" 2>/dev/null)
  lines=$(grep -c . <<<"$text")
  if [ "$lines" != 6 ] || ! grep -q '^buttons a1=' <<<"$text"; then
    torn=1
    printf 'FAIL: a reader saw\n%s\n' "$text"
    break
  fi
done
wait "$writer"
[ "$torn" = 0 ] || fail=1
leftovers=$(find "$(dirname "$KX_SIM_FILE")" -mindepth 1 ! -name sim ! -name sim.lock | wc -l)
[ "$leftovers" = 0 ] || { echo "FAIL: temporary files left behind"; fail=1; }

[ "$fail" = 0 ] && echo "kxsim: all checks passed"
exit "$fail"
