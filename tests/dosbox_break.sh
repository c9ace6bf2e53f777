#!/usr/bin/env bash
# A break (Ctrl+C) at a key wait ends the DOS build at once, as DOS ends a
# program on a break, but with the screen given back: the start-up video
# mode (here 40 columns, set before the run) and its cursor shape. The exit
# sequence does not run. A normal end gives the same mode back.
source "$(dirname "$0")/dos/lib.sh" "$1"

esc='\033' down='\000P'
for run in break normal; do
  dir=$(dos_folder $run)
  cp "$build/dos/test/VIDCHK.COM" "$dir/"
  printf '1' >"$dir/T_HOT.DAT"
  printf '1' >"$dir/CARD.REG"
  if [ $run = break ]; then
    printf "$esc$down\003$esc$esc" >"$dir/KEYS.BIN"
  else
    printf "$esc$down$esc" >"$dir/KEYS.BIN"
  fi
  dos_run "$dir" 20000 none 'VIDCHK S' 'CARDSETU <KEYS.BIN >OUT.TXT' 'VIDCHK >VID.TXT' &
done
wait

dir=$work/break
if [ -f "$dir/DONE.TXT" ]; then
  [ "$(tr -d '\r\n' <"$dir/VID.TXT")" = "MODE 01 CURSOR 0105" ] ||
    fail "break: the start-up mode and cursor should be back, got $(cat "$dir/VID.TXT")"
  [ "$(tr -d '\r' <"$dir/RAN.TXT")" = hotoff ] || fail "break: kxhot should not run after a break"
  [ ! -s "$dir/OUT.TXT" ] || fail "break: nothing should be printed after a break"
  # Escape, the two bytes of Down, then the break at the fourth key wait.
  [ "$(frame_count "$dir/SCREENS.BIN")" -eq 4 ] || fail "break: the program should end at the fourth key wait"
else
  fail "break: DOSBox did not finish"
fi
dir=$work/normal
if [ -f "$dir/DONE.TXT" ]; then
  [ "$(tr -d '\r\n' <"$dir/VID.TXT")" = "MODE 01 CURSOR 0105" ] ||
    fail "normal: the start-up mode and cursor should be back, got $(cat "$dir/VID.TXT")"
  grep -q 'micro-ordinateur' "$dir/OUT.TXT" || fail "normal: the closing message should be printed"
else
  fail "normal: DOSBox did not finish"
fi
finish
