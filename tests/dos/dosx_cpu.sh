#!/usr/bin/env bash
# The DOS test build on the processors DOSBox cannot emulate, in DOSBox-X
# (the npm package "emulators", headless under Node): on a 286 both programs
# refuse with one line and status 1 before doing anything; on a 386 without
# a coprocessor (x87 instructions skipped) every screen is the Linux build's,
# and the joystick plot with sticks plugged in is the same as with one.
emulator=other
source "$(dirname "$0")/lib.sh" "$1"

use_dosx

# The exit status as files: ST1.TXT holds a line for 1 or more, ST2.TXT for
# 2 or more (DOSBox-X's shell makes the file of a redirection even where the
# condition is false, so an empty one means no).
status_lines=('if errorlevel 1 echo 1 >C:\ST1.TXT' 'if errorlevel 2 echo 2 >C:\ST2.TXT')
status_of() {
  if [ -s "$1/ST2.TXT" ]; then echo "2 or more"; elif [ -s "$1/ST1.TXT" ]; then echo 1; else echo 0; fi
}

esc='\033' down='\000P' enter='\r'
session_keys="$esc$down$enter$enter$enter$enter$down$enter++-$enter$down$enter$down$enter$esc"

# A 286: 32-bit instructions raise INT 6 there.
for program in CARDSETU KXVALUE; do
  dir=$(dos_folder 286-$program)
  printf '5\xff\x4b\x4d' >"$dir/KX_DATA"
  printf '1' >"$dir/CARD.REG"
  printf '1' >"$dir/T_HOT.DAT"
  printf "$esc$esc" >"$dir/KEYS.BIN"
  dosx_slot
  dosx_run "$dir" cpu.cputype=286 -- "$program <KEYS.BIN" "${status_lines[@]}" &
done
# A 386 without a coprocessor through every screen, sticks unplugged as on
# the Linux side; then the joystick test with two sticks, with and without
# a coprocessor.
for run in nofpu-session nofpu-sticks fpu-sticks; do
  dir=$(dos_folder $run)
  printf '%X' $(((7 - 1) ^ 7)) >"$dir/CARD.REG"
  printf '7\xff\x4b\x4d' >"$dir/KX_DATA"
  printf "$session_keys" >"$dir/KEYS.BIN"
  settings=(cpu.fpu=false)
  case $run in
  nofpu-sticks) settings+=(joystick.joysticktype=4axis) ;;
  fpu-sticks) settings=(cpu.fpu=true joystick.joysticktype=4axis) ;;
  esac
  dosx_slot
  dosx_run "$dir" "${settings[@]}" -- 'CARDSETU <KEYS.BIN' &
done
wait

for program in CARDSETU KXVALUE; do
  dir=$work/286-$program
  name=$(basename "$dir")
  if [ ! -f "$dir/DONE.TXT" ]; then
    fail "$name: the program did not end within 30 s on a 286"
    continue
  fi
  refusals=$(tr -d '\r' <"$dir/CONSOLE.TXT" | grep -c 'needs a 386 or later' || true)
  [ "$refusals" -eq 1 ] || fail "$name: expected one line saying it needs a 386 or later, got $refusals"
  [ "$(status_of "$dir")" = 1 ] || fail "$name: expected status 1, got $(status_of "$dir")"
  [ ! -e "$dir/RAN.TXT" ] || fail "$name: no outside program should run, ran: $(cat "$dir/RAN.TXT")"
  [ ! -e "$dir/SCREENS.BIN" ] || fail "$name: the display should not be taken"
  [ ! -e "$dir/CARD.LOG" ] || fail "$name: the card should not be written"
  cmp -s "$dir/KX_DATA" "$dir.before/KX_DATA" || fail "$name: the settings file should stay as it was"
done

for run in nofpu-session nofpu-sticks fpu-sticks; do
  [ -f "$work/$run/DONE.TXT" ] || fail "$run: DOSBox-X did not finish the session within 30 s"
done
if [ -f "$work/nofpu-session/DONE.TXT" ]; then
  printf '' >"$work/nofpu-session/OUT.TXT"  # no closing message: no flag file
  compare_with_linux "$work/nofpu-session"
fi
if [ -f "$work/nofpu-sticks/DONE.TXT" ] && [ -f "$work/fpu-sticks/DONE.TXT" ]; then
  # The status screen names both sticks (not "none"), so the plot ran.
  frame_row "$work/fpu-sticks/SCREENS.BIN" 0 15 | grep -q "$(head -c 6 "$build/messages/fr/msg82")" &&
    fail "sticks: DOSBox-X shows no joystick, so the plot was not tried"
  cmp -s "$work/nofpu-sticks/SCREENS.BIN" "$work/fpu-sticks/SCREENS.BIN" ||
    fail "sticks: the screens without a coprocessor differ from those with one"
fi
finish
