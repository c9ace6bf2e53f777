#!/usr/bin/env bash
# kxsim: the lines it shows for a new state file and after changes, bad
# arguments and what each mistake says, --help and --version, damaged files,
# and readers never seeing a half-written file.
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

# Each mistake: the first line names the wrong word and what was expected,
# the usage line follows, status 2.
while IFS='|' read -r args said; do
  # shellcheck disable=SC2086
  expect_status "bad arguments" 2 $args
  first=$(head -n 1 "$work/err")
  if [ "$first" != "kxsim: $said" ]; then
    printf 'FAIL: kxsim %s said\n  %s\nexpected\n  kxsim: %s\n' "$args" "$first" "$said"
    fail=1
  fi
done <<'BAD'
level 0|level "0": expected a level from 1 to 16
level 17|level "17": expected a level from 1 to 16
level five|level "five": expected a level from 1 to 16
level|level: missing a level from 1 to 16
level 5 6|level 5 "6": expected nothing more
card maybe|card "maybe": expected present or absent
card|card: missing present or absent
joystick c 1 2|joystick "c": expected a or b
joystick|joystick: missing a or b
joystick a 1|joystick a 1: missing a reading Y from 1 to 133
joystick a -1 2|joystick a "-1": expected none, sweep, gamepad or a reading X from 1 to 133
joystick a 0 40|joystick a "0": expected none, sweep, gamepad or a reading X from 1 to 133
joystick a 134 40|joystick a "134": expected none, sweep, gamepad or a reading X from 1 to 133
joystick b 40 4095|joystick b 40 "4095": expected a reading Y from 1 to 133
joystick a 1 99999|joystick a 1 "99999": expected a reading Y from 1 to 133
joystick a none 5|joystick a none "5": expected nothing more
joystick a 1 2 3|joystick a 1 2 "3": expected nothing more
button a3 down|button "a3": expected a1, a2, b1 or b2
button a1 pressed|button a1 "pressed": expected down or up
button a1|button a1: missing down or up
show more|show "more": expected nothing more
reset now|reset "now": expected nothing more
frobnicate|"frobnicate": expected a command: show, reset, card, level, joystick or button
--frobnicate|"--frobnicate": expected a command: show, reset, card, level, joystick or button
BAD
# The readings at the ends of the range are taken.
expect_status "the lowest reading" 0 joystick a 1 1
expect_status "the highest reading" 0 joystick a 133 133
"$kxsim" reset >/dev/null
expect_show "bad arguments change nothing" "$defaults"

for option in --help -h; do
  "$kxsim" "$option" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 0 ] || { echo "FAIL: kxsim $option exited $status"; fail=1; }
  grep -q '^usage: kxsim.*readings 1-133' "$work/out" || { echo "FAIL: kxsim $option gives no usage with the range"; fail=1; }
  [ -s "$work/err" ] && { echo "FAIL: kxsim $option wrote on stderr"; fail=1; }
done
"$kxsim" --version >"$work/out" 2>&1 && grep -qE '^kxsim [0-9]+\.[0-9]+' "$work/out" ||
  { echo "FAIL: kxsim --version: $(cat "$work/out")"; fail=1; }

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
    "$kxsim" joystick a $((i * 7 % 133 + 1)) $((i * 13 % 133 + 1)) >/dev/null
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
