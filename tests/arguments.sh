#!/usr/bin/env bash
# The programs' arguments on Linux: --help prints a usage text and exits 0,
# --version prints the version, and any other argument is refused with one
# line on standard error and status 2 before anything is done (kxvalue does
# not write the card, cardsetup does not look for a terminal, drive C and the
# state file are not created).
set -uo pipefail
source "$(dirname "$0")/lib.sh"
export HOME=$work/home XDG_DATA_HOME= XDG_STATE_HOME=
export KX_DRIVE_C=$work/drive_c KX_SIM_FILE=$work/state/sim
mkdir -p "$HOME"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")

# program # arguments (one per tab) # status # standard output's first line # standard error
while IFS='#' read -r program args want_status want_out want_err; do
  IFS=$'\t' read -r -a argv <<<"$args"
  [ -z "$args" ] && argv=("")
  rm -rf "$KX_DRIVE_C" "$work/state"
  timeout 10 "$build/$program" "${argv[@]}" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  out=$(head -n 1 "$work/out")
  err=$(cat "$work/err")
  what="$program $(printf '[%s] ' "${argv[@]}")"
  [ "$status" = "$want_status" ] || fail "$what exited $status, expected $want_status"
  [ "$out" = "${want_out//@VERSION@/$version}" ] || fail "$what printed '$out', expected '$want_out'"
  [ "$err" = "$want_err" ] || fail "$what said '$err' on stderr, expected '$want_err'"
  if [ "$want_status" != 0 ] || [ "$program" != kxsim ]; then
    [ -e "$KX_DRIVE_C" ] && fail "$what created drive C"
    [ -e "$work/state" ] && fail "$what created the state file (or wrote the card)"
  fi
done <<EOF_TABLE
cardsetup#--help#0#usage: cardsetup [--help | --version]#
cardsetup#-h#0#usage: cardsetup [--help | --version]#
cardsetup#--version#0#cardsetup @VERSION@#
cardsetup#now#2##cardsetup: unexpected argument "now": it takes none but --help or --version
cardsetup#--help	now#2##cardsetup: unexpected argument "now": it takes none but --help or --version
cardsetup#-x	--help#2##cardsetup: unexpected argument "-x": it takes none but --help or --version
cardsetup##2##cardsetup: unexpected argument "": it takes none but --help or --version
kxvalue#--help#0#usage: kxvalue [--help | --version]#
kxvalue#--version#0#kxvalue @VERSION@#
kxvalue#--HELP#2##kxvalue: unexpected argument "--HELP": it takes none but --help or --version
kxvalue#5#2##kxvalue: unexpected argument "5": it takes none but --help or --version
kxvalue#--version	--help#2##kxvalue: unexpected argument "--help": it takes none but --help or --version
kxsim#--help#0#usage: kxsim [show | reset | card present|absent | level 1-16 | joystick a|b X Y | joystick a|b none|sweep | joystick a|b gamepad [1-99] [left|right] | gamepads | button a1|a2|b1|b2 down|up]  (X, Y: readings 1-133; a change prints the new state)#
kxsim#--version#0#kxsim @VERSION@#
EOF_TABLE

finish
