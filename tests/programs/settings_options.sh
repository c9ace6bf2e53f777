#!/usr/bin/env bash
# cardsetup's settings from the command line, on the simulated PC and
# without a terminal: --show prints the saved level, the saved hot-key pair
# (numbered as the hot-key screen shows it, 0 for the tenth) and the card as
# the status screen finds it; --level N and --hotkey K set and save as Enter
# on the speed and hot-key screens does, after the start-up's reading of the
# settings file (which takes the card's level when it differs); a card that
# does not answer leaves the file and the card alone. A mistake is one line
# and status 2, with nothing read, written or run. Then, in tmux, the same
# changes made on the screens save the very same bytes.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
export HOME=$work/home XDG_DATA_HOME= XDG_STATE_HOME=
export KX_DRIVE_C=$work/c KX_SIM_FILE=$work/sim
# The outside programs, which these runs must not start, leave a trace.
mkdir -p "$HOME" "$work/bin"
for name in hotoff kxhot; do
  printf '#!/bin/sh\ntouch "%s/ran-%s"\n' "$work" "$name" >"$work/bin/$name"
  chmod +x "$work/bin/$name"
done
export PATH=$work/bin:$PATH

hex() { od -An -tx1 "$1" 2>/dev/null | tr -d ' \n'; }
# The settings file from its bytes in hex ("none": no file).
put_file() {
  rm -rf "$KX_DRIVE_C"
  mkdir -p "$KX_DRIVE_C"
  [ "$1" = none ] || printf "$(sed 's/../\\x&/g' <<<"$1")" >"$KX_DRIVE_C/KX_DATA"
}
# The simulated card: a level, or absent (its register at level 6).
put_card() {
  rm -f "$KX_SIM_FILE"
  if [ "$1" = absent ]; then
    "$build/kxsim" level 6 >/dev/null && "$build/kxsim" card absent >/dev/null
  else
    "$build/kxsim" level "$1" >/dev/null
  fi
}
sim_line() { "$build/kxsim" show | sed -n "s/^$1 //p"; }

no_card="cardsetup: the card does not answer (port 0x200), so the speed screen does not open; nothing was set or saved"
no_card_hotkey=${no_card/speed/hot-key}
same_file=-

# file before (hex, or none) # card (level or absent) # arguments (one per
# tab) # status # standard output (lines joined by |) # standard error #
# file after (hex; - for unchanged) # the card's level after
# Level 7 is "7" (37), 10 ":" (3a), 12 "<" (3c), 16 "@" (40); choice 1 is
# 0c 4e 4a, 3 is 0c 99 a1, 7 is 0a 98 a0, 8 is 0a 99 a1, 10 is 0a 9b 9d.
while IFS='#' read -r before card args want_status want_out want_err want_after want_level; do
  IFS=$'\t' read -r -a argv <<<"$args"
  what="cardsetup $args (file $before, card $card)"
  put_file "$before"
  put_card "$card"
  rm -f "$work"/ran-*
  bounded 10 "$what" setsid -w "$build/cardsetup" "${argv[@]}" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  out=$(paste -sd '|' "$work/out")
  err=$(paste -sd '|' "$work/err")
  [ "$want_after" = - ] && want_after=$before
  [ "$want_after" = none ] && want_after=""
  want_err=${want_err//@NO_CARD@/$no_card}
  want_err=${want_err//@NO_CARD_HOTKEY@/$no_card_hotkey}
  [ "$status" = "$want_status" ] || fail "$what: status $status, expected $want_status"
  [ "$out" = "$want_out" ] || fail "$what: printed '$out', expected '$want_out'"
  [ "$err" = "$want_err" ] || fail "$what: said '$err' on stderr, expected '$want_err'"
  [ "$(hex "$KX_DRIVE_C/KX_DATA")" = "$want_after" ] ||
    fail "$what: KX_DATA holds '$(hex "$KX_DRIVE_C/KX_DATA")', expected '$want_after'"
  [ "$(sim_line level)" = "$want_level" ] || fail "$what: the card is at level $(sim_line level), expected $want_level"
  ls "$work"/ran-* >/dev/null 2>&1 && fail "$what: ran $(ls "$work" | grep ran-)"
  # A mistake writes nothing, the card's register included.
  if [ "$want_status" = 2 ]; then
    [ "$(sim_line last_write)" = none ] || fail "$what: wrote $(sim_line last_write) to the card"
  fi
done <<EOF_TABLE
none#5#--show#0#level none|hotkey none|card 5##-#5
370c4e4a#7#--show#0#level 7|hotkey 1|card 7##-#7
3a0a9b9d#3#--show#0#level 10|hotkey 0|card 3##-#3
370a99a1#7#--show#0#level 7|hotkey 8|card 7##-#7
#1#--show#0#level none|hotkey none|card 1##-#1
ff0c4e4a#2#--show#0#level none|hotkey none|card 2##-#2
30#1#--show#0#level 0|hotkey 1|card 1##-#1
370c4e4a#absent#--show#0#level 7|hotkey 1|card absent##-#6
none#5#--level	12#0###3c0c4e4a#12
370a99a1#7#--level=1#0###310a99a1#1
350c99a1#9#--level	16#0###400c99a1#16
370c4e4a#7#--level	7	now#0##cardsetup: argument "now" ignored (it takes none but -h, --help, --version, --show, --level or --hotkey)#370c4e4a#7
350c4e4a#5#--hotkey	0#0###350a9b9d#5
none#4#--hotkey	3#0###310c99a1#4
350c4e4a#9#--hotkey	7#0###390a98a0#9
350c4e4a#5#--hotkey=1#0###350c4e4a#5
370c4e4a#absent#--level	5#1##@NO_CARD@#-#6
none#absent#--level	5#1##@NO_CARD@#none#6
370c4e4a#absent#--hotkey	2#1##@NO_CARD_HOTKEY@#-#6
370c4e4a#7#--level	0#2##cardsetup: --level "0": not a level, 1 to 16; nothing was done#-#7
370c4e4a#7#--level	17#2##cardsetup: --level "17": not a level, 1 to 16; nothing was done#-#7
370c4e4a#7#--level	-3#2##cardsetup: --level "-3": not a level, 1 to 16; nothing was done#-#7
370c4e4a#7#--level	+5#2##cardsetup: --level "+5": not a level, 1 to 16; nothing was done#-#7
370c4e4a#7#--level	 5#2##cardsetup: --level " 5": not a level, 1 to 16; nothing was done#-#7
370c4e4a#7#--level	5x#2##cardsetup: --level "5x": not a level, 1 to 16; nothing was done#-#7
370c4e4a#7#--level	0x5#2##cardsetup: --level "0x5": not a level, 1 to 16; nothing was done#-#7
370c4e4a#7#--level	99999999999999999999#2##cardsetup: --level "99999999999999999999": not a level, 1 to 16; nothing was done#-#7
370c4e4a#7#--level=#2##cardsetup: --level "": not a level, 1 to 16; nothing was done#-#7
370c4e4a#7#--level#2##cardsetup: --level needs a level, 1 to 16; nothing was done#-#7
370c4e4a#7#--hotkey	10#2##cardsetup: --hotkey "10": not a hot-key pair's number as the hot-key screen shows it, 0 to 9; nothing was done#-#7
370c4e4a#7#--hotkey	--show#2##cardsetup: --hotkey "--show": not a hot-key pair's number as the hot-key screen shows it, 0 to 9; nothing was done#-#7
370c4e4a#7#--show	--show#2##cardsetup: --show and --show: one option at a time; nothing was done#-#7
370c4e4a#7#--show	--level	3#2##cardsetup: --show and --level: one option at a time; nothing was done#-#7
370c4e4a#7#--level	3	--hotkey	4#2##cardsetup: --level and --hotkey: one option at a time; nothing was done#-#7
370c4e4a#7#--hotkey	4	x	--level=3#2##cardsetup: --hotkey and --level: one option at a time; nothing was done#-#7
EOF_TABLE

# What cannot be written or read is a failure: --show to a full disk, a
# settings file that is a folder.
put_file none
put_card 5
bounded 10 "--show to a full disk" "$build/cardsetup" --show </dev/null >/dev/full 2>"$work/err"
status=$?
[ "$status" = 1 ] && grep -q 'standard output: No space left on device' "$work/err" ||
  fail "--show to a full disk: status $status, said '$(paste -sd '|' "$work/err")'"
mkdir "$KX_DRIVE_C/KX_DATA"
bounded 10 "--show, KX_DATA a folder" "$build/cardsetup" --show </dev/null >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] && [ ! -s "$work/out" ] &&
  [ "$(cat "$work/err")" = "cardsetup: $KX_DRIVE_C/KX_DATA cannot be read: Is a directory" ] ||
  fail "--show, KX_DATA a folder: status $status, printed '$(cat "$work/out")', said '$(cat "$work/err")'"
bounded 10 "--level 4, KX_DATA a folder" "$build/cardsetup" --level 4 </dev/null >/dev/null 2>"$work/err"
status=$?
[ "$status" = 1 ] && grep -q "^cardsetup: C:\\\\KX_DATA could not be saved in $KX_DRIVE_C/KX_DATA: " "$work/err" ||
  fail "--level 4, KX_DATA a folder: status $status, said '$(paste -sd '|' "$work/err")'"

# The screens' Enter saves the same bytes. STATE: file before and card; the
# keys after the status screen's Escape; the option that does the same.
use_tmux
t new-session -d -s kx -x 80 -y 25 "$(pane_shell 300)"
t set-option -t kx status off >/dev/null
on_failure() { t capture-pane -p -t kx; }
while IFS='#' read -r before card keys args; do
  what="$keys on the screens against cardsetup $args (file $before, card $card)"
  put_file "$before"
  put_card "$card"
  t send-keys -t kx "clear; cd $build/messages/en; timeout --foreground -k 1 30 $build/cardsetup; echo STATUS=\$?" Enter
  wait_for 5 pane_shows kx "Adapter status" || { fail "$what: no status screen"; continue; }
  t send-keys -t kx Escape
  wait_for 5 pane_shows kx "Esc to leave" || fail "$what: no main menu"
  # shellcheck disable=SC2086
  t send-keys -t kx $keys
  sleep 0.3
  wait_for 5 pane_shows kx "Esc to leave" || fail "$what: no main menu after the keys"
  t send-keys -t kx Escape
  wait_for 5 pane_shows kx "STATUS=0" || fail "$what: did not end with status 0"
  on_screen=$(hex "$KX_DRIVE_C/KX_DATA")
  card_after=$(sim_line level)
  put_file "$before"
  put_card "$card"
  IFS=$'\t' read -r -a argv <<<"$args"
  bounded 10 "$what" "$build/cardsetup" "${argv[@]}" </dev/null >/dev/null 2>&1 || fail "$what: the option failed"
  [ "$(hex "$KX_DRIVE_C/KX_DATA")" = "$on_screen" ] ||
    fail "$what: the option saved $(hex "$KX_DRIVE_C/KX_DATA"), the screens $on_screen"
  [ "$(sim_line level)" = "$card_after" ] || fail "$what: the option left the card at $(sim_line level), the screens at $card_after"
  t send-keys -t kx "clear" Enter
done <<EOF_TABLE
350c4e4a#9#Down Down Enter + + Enter#--level	11
370a99a1#7#Down Down Enter - - - - - - - - Enter#--level	1
350a99a1#5#Down Down Down Enter Down Down Enter#--hotkey	0
none#4#Down Down Down Enter Up Up Enter#--hotkey	9
3a0c4e4a#2#Down Down Down Enter Enter#--hotkey	1
EOF_TABLE
finish
