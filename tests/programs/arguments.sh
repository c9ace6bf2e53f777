#!/usr/bin/env bash
# The programs' arguments on Linux: --help (or -h) prints a usage text and
# exits 0, --version prints the version, both before anything is done.
# cardsetup and kxvalue take their own options (a mistake in them is one
# line and status 2, with nothing done), ignore any other argument, name it
# in one line on standard error and do their job (kxvalue start, as a boot
# script runs it, sets the saved level); kxsim answers the same two. "--"
# ends the options in all three: what follows is an argument like any other.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
export HOME=$work/home XDG_DATA_HOME= XDG_STATE_HOME=
export KX_DRIVE_C=$work/drive_c KX_SIM_FILE=$work/state/sim
mkdir -p "$HOME"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
only_cardsetup="(it takes none but -h, --help, --version, --show, --level or --hotkey)"
only_kxvalue="(it takes none but -h, --help, --version or --verbose)"
no_tty="cardsetup: no terminal to show the screen on (/dev/tty: No such device or address)"

# program # arguments (one per tab) # status # standard output's first line #
# standard error (lines joined by |) # the level on the card afterwards, or -
# when nothing may be done (no drive C, no state file), or * for a kxsim
# command (which makes its state file). @C@ stands for drive C's folder.
# A level in the last column is also the one saved in C:\KX_DATA beforehand.
# cardsetup runs without a controlling terminal: that it goes on past its
# arguments shows in its refusal to run without one.
while IFS='#' read -r program args want_status want_out want_err want_level; do
  IFS=$'\t' read -r -a argv <<<"$args"
  [ -z "$args" ] && argv=("")
  rm -rf "$KX_DRIVE_C" "$work/state"
  if [ "$want_level" != - ] && [ "$want_level" != '*' ]; then
    mkdir -p "$KX_DRIVE_C"
    printf '%s\377KM' "$(printf "\\$(printf '%03o' $((48 + want_level)))")" >"$KX_DRIVE_C/KX_DATA"
  fi
  what="$program $(printf '[%s] ' "${argv[@]}")"
  bounded 10 "$what" setsid -w "$build/$program" "${argv[@]}" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  out=$(head -n 1 "$work/out")
  err=$(paste -sd '|' "$work/err")
  only=only_$program
  want_err=${want_err//@ONLY@/${!only:-}}
  want_out=${want_out//@C@/$KX_DRIVE_C}
  [ "$status" = "$want_status" ] || fail "$what exited $status, expected $want_status"
  [ "$out" = "${want_out//@VERSION@/$version}" ] || fail "$what printed '$out', expected '$want_out'"
  [ "$err" = "${want_err//@NO_TTY@/$no_tty}" ] || fail "$what said '$err' on stderr, expected '$want_err'"
  if [ "$want_level" = - ]; then
    [ -e "$KX_DRIVE_C" ] && fail "$what created drive C"
    [ -e "$work/state" ] && fail "$what created the state file (or wrote the card)"
  elif [ "$program" = kxvalue ]; then
    level=$(sed -n 's/^level //p' "$work/state/sim" 2>/dev/null)
    [ "$level" = "$want_level" ] || fail "$what left the card at level '$level', expected $want_level"
  fi
done <<EOF_TABLE
cardsetup#--help#0#usage: cardsetup [--show | --level N | --hotkey K] [-h | --help | --version]##-
cardsetup#-h#0#usage: cardsetup [--show | --level N | --hotkey K] [-h | --help | --version]##-
cardsetup#--version#0#cardsetup @VERSION@##-
cardsetup#now#1##cardsetup: argument "now" ignored @ONLY@|@NO_TTY@#-
cardsetup##1##cardsetup: argument "" ignored @ONLY@|@NO_TTY@#-
cardsetup#--help	now#0#usage: cardsetup [--show | --level N | --hotkey K] [-h | --help | --version]#cardsetup: argument "now" ignored @ONLY@#-
cardsetup#-x	--version#0#cardsetup @VERSION@#cardsetup: argument "-x" ignored @ONLY@#-
cardsetup#--	--show#1##cardsetup: argument "--show" ignored @ONLY@|@NO_TTY@#-
cardsetup#--	--help#1##cardsetup: argument "--help" ignored @ONLY@|@NO_TTY@#-
cardsetup#--	--#1##cardsetup: argument "--" ignored @ONLY@|@NO_TTY@#-
cardsetup#--level	5	--	--help#0##cardsetup: argument "--help" ignored @ONLY@#5
cardsetup#--help	--#0#usage: cardsetup [--show | --level N | --hotkey K] [-h | --help | --version]##-
cardsetup#--level	17	--help#0#usage: cardsetup [--show | --level N | --hotkey K] [-h | --help | --version]##-
kxvalue#--help#0#usage: kxvalue [--verbose] [-h | --help | --version]##-
kxvalue#--version#0#kxvalue @VERSION@##-
kxvalue#--version	--help#0#kxvalue @VERSION@##-
kxvalue#start#0##kxvalue: argument "start" ignored @ONLY@#3
kxvalue#--	--help#0##kxvalue: argument "--help" ignored @ONLY@#3
kxvalue#--	--version	-h#0##kxvalue: arguments "--version" "-h" ignored @ONLY@#3
kxvalue#--verbose#0#level 3 set from @C@/KX_DATA##3
kxvalue#start	--verbose#0#level 3 set from @C@/KX_DATA#kxvalue: argument "start" ignored @ONLY@#3
kxvalue#--	--verbose#0##kxvalue: argument "--verbose" ignored @ONLY@#3
kxvalue#--verbose	--	--verbose#0#level 3 set from @C@/KX_DATA#kxvalue: argument "--verbose" ignored @ONLY@#3
kxvalue#--verbose	--verbose#2##kxvalue: --verbose and --verbose: one option at a time; nothing was done#-
kxvalue#--verbose=1#0##kxvalue: argument "--verbose=1" ignored @ONLY@#3
kxvalue#--level	5#0##kxvalue: arguments "--level" "5" ignored @ONLY@#3
kxvalue#5#0##kxvalue: argument "5" ignored @ONLY@#12
kxvalue#--HELP	stop#0##kxvalue: arguments "--HELP" "stop" ignored @ONLY@#3
kxvalue#$(printf '\e[31mred\a')#0##kxvalue: argument "\\e[31mred\\x07" ignored @ONLY@#3
kxvalue#$(printf 'x%.0s' {1..50})#0##kxvalue: argument "$(printf 'x%.0s' {1..40})..." ignored @ONLY@#3
kxsim#--help#0#usage: kxsim [COMMAND ...]##-
kxsim#--version#0#kxsim @VERSION@##-
kxsim#--	show#0#card present##*
kxsim#--	level	4#0#card present##*
kxsim#--help	--#0#usage: kxsim [COMMAND ...]##-
EOF_TABLE

# Output that cannot be written (a full disk) is a failure: a lost standard
# output is said on standard error, a lost standard error shows in the status
# alone. program # arguments (one per tab) # the stream on /dev/full # status.
while IFS='#' read -r program args stream want_status; do
  IFS=$'\t' read -r -a argv <<<"$args"
  rm -rf "$KX_DRIVE_C" "$work/state"
  mkdir -p "$work/state"
  printf 'card present\nlevel 3\nnonsense\n' >"$KX_SIM_FILE"
  what="$program $args $stream>/dev/full"
  if [ "$stream" = 1 ]; then
    bounded 10 "$what" setsid -w "$build/$program" "${argv[@]}" </dev/null >/dev/full 2>"$work/err"
  else
    bounded 10 "$what" setsid -w "$build/$program" "${argv[@]}" </dev/null >"$work/out" 2>/dev/full
  fi
  status=$?
  [ "$status" = "$want_status" ] || fail "$what exited $status, expected $want_status"
  if [ "$stream" = 1 ] && ! grep -q "^$program: standard output: No space left on device$" "$work/err"; then
    fail "$what said '$(paste -sd '|' "$work/err")' on stderr, not that standard output was lost"
  fi
done <<EOF_TABLE
cardsetup#--help#1#1
cardsetup#--version#1#1
cardsetup#--help	now#2#1
kxvalue#--help#1#1
kxvalue#--version#1#1
kxvalue#start#2#1
kxsim#--help#1#1
kxsim#--version#1#1
kxsim#show#1#1
kxsim#show#2#1
kxsim#level	5#1#1
EOF_TABLE

finish
