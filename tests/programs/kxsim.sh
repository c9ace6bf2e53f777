#!/usr/bin/env bash
# kxsim: the lines it shows for a new state file and after changes, bad
# arguments and what each mistake says, --help and --version, damaged files,
# and readers never seeing a half-written file.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
kxsim=$build/kxsim
export KX_SIM_FILE=$work/state/kx/sim

expect_show() {  # what, expected first lines
  local got
  got=$("$kxsim" show 2>"$work/err" | head -n "$(wc -l <<<"$2")")
  if [ "$got" != "$2" ]; then
    fail "$1: kxsim show gave"
    printf '%s\nexpected\n%s\n' "$got" "$2"
  fi
}

expect_status() {  # what, status, command...
  local what=$1 want=$2
  shift 2
  "$kxsim" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  if [ "$got" != "$want" ]; then
    fail "$what: 'kxsim $*' exited $got, expected $want"
  fi
  if [ "$want" = 2 ] && ! grep -q '^usage: kxsim' "$work/err"; then
    fail "$what: 'kxsim $*' printed no usage line on stderr"
  fi
  # A short usage that fits a terminal's line, and where the rest is.
  if [ "$want" = 2 ] && { awk 'NR > 1 && length > 80 { long = 1 } END { exit !long }' "$work/err" ||
    ! grep -q '^try kxsim --help' "$work/err"; }; then
    fail "$what: 'kxsim $*' printed a usage longer than 80 characters or no 'try kxsim --help'"
  fi
}

defaults='card present
level 1
last_write none
joystick_a 40 40
joystick_b none
buttons a1=up a2=up b1=up b2=up'

expect_show "a new state file" "$defaults"
[ -f "$KX_SIM_FILE" ] || fail "kxsim show did not create $KX_SIM_FILE"
[ "$("$kxsim")" = "$("$kxsim" show)" ] || fail "kxsim alone differs from kxsim show"

expect_status "level 5" 0 level 5
expect_show "after level 5" 'card present
level 5
last_write none'
grep -qx 'level 5' "$work/out" || fail "a change does not print the new state"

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
    fail "kxsim $args said"
    printf '  %s\nexpected\n  kxsim: %s\n' "$first" "$said"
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
gamepads now|gamepads "now": expected nothing more
frobnicate|"frobnicate": expected a command: show, reset, card, level, joystick, gamepads or button
--frobnicate|"--frobnicate": expected a command: show, reset, card, level, joystick, gamepads or button
BAD
# The readings at the ends of the range are taken.
expect_status "the lowest reading" 0 joystick a 1 1
expect_status "the highest reading" 0 joystick a 133 133
"$kxsim" reset >/dev/null
expect_show "bad arguments change nothing" "$defaults"

for option in --help -h; do
  "$kxsim" "$option" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 0 ] || fail "kxsim $option exited $status"
  grep -q '^usage: kxsim' "$work/out" && grep -q 'readings X, Y (1 to 133' "$work/out" ||
    fail "kxsim $option gives no usage or no range of the readings"
  [ -s "$work/err" ] && fail "kxsim $option wrote on stderr"
done
"$kxsim" --version >"$work/out" 2>&1 && grep -qE '^kxsim [0-9]+\.[0-9]+' "$work/out" ||
  fail "kxsim --version: $(cat "$work/out")"

# A damaged file: kxsim says what it cannot read, shows the defaults for it
# and a change writes a whole file again.
printf 'card absent\nlevel 99\nnonsense\n' >"$KX_SIM_FILE"
"$kxsim" show >"$work/out" 2>"$work/err"
grep -q 'line 2' "$work/err" || { fail "damaged line 2 not reported"; cat "$work/err"; }
grep -qx 'card absent' "$work/out" || fail "readable items of a damaged file are lost"
grep -qx 'level 1' "$work/out" || fail "an unreadable level does not fall back to 1"
"$kxsim" level 3 >/dev/null 2>&1
"$kxsim" show >/dev/null 2>"$work/err"
[ -s "$work/err" ] && { fail "the file is still damaged after a change:"; cat "$work/err"; }

# Readers never see half a file while changes are written.
"$kxsim" reset >/dev/null
timeout -k 5 60 bash -c 'for i in $(seq 1 100); do
    "$0" level $((i % 16 + 1)) >/dev/null
    "$0" joystick a $((i * 7 % 133 + 1)) $((i * 13 % 133 + 1)) >/dev/null
  done' "$kxsim" &
writer=$!
while kill -0 "$writer" 2>/dev/null; do
  text=$(cat "$KX_SIM_FILE" 2>/dev/null)
  lines=$(grep -c . <<<"$text")
  if [ "$lines" != 6 ] || ! grep -q '^buttons a1=' <<<"$text"; then
    fail "a reader saw"
    printf '%s\n' "$text"
    break
  fi
done
ended "$writer" "the 200 changes read meanwhile"
leftovers=$(find "$(dirname "$KX_SIM_FILE")" -mindepth 1 ! -name sim ! -name sim.lock | wc -l)
[ "$leftovers" = 0 ] || fail "temporary files left behind"

finish
