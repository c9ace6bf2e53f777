#!/usr/bin/env bash
# The DOS test build with the card's register kept in a file: every screen
# compared cell by cell with the Linux build for the same keys, the settings
# file and the register writes; then the start-up adoption of the card's
# level and kxvalue at every level.
source "$(dirname "$0")/lib.sh" "$1"

esc='\033' down='\000P' enter='\r'
hex() { printf '%X' "$1"; }
bits_of_level() { hex $(( ($1 - 1) ^ 7 )); }

# Status, the joystick test through its stages, the speed screen (+ + -,
# Enter), the hot-key screen (Down, Enter), Escape.
dir=$(dos_folder session)
bits_of_level 7 >"$dir/CARD.REG"
printf '7\xff\x4b\x4d' >"$dir/KX_DATA"
printf "$esc$down$enter$enter$enter$enter$down$enter++-$enter$down$enter$down$enter$esc" >"$dir/KEYS.BIN"
if dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT'; then
  compare_with_linux "$dir"
  cmp -s "$dir/KX_DATA" "$dir/KX_DATA.LNX" || fail "session: the settings file differs from the Linux build's"
  [ "$(head -c 1 "$dir/KX_DATA")" = 8 ] || fail "session: the settings file should hold level 8"
  [ "$(cat "$dir/CARD.REG")" = "$(bits_of_level 8)" ] || fail "session: the card should be at level 8"
fi

# Start-up with the card at each level and the file at another: the file
# takes the card's level, as the Linux build writes it.
for level in $(seq 1 16); do
  dir=$(dos_folder adopt-$level)
  bits_of_level "$level" >"$dir/CARD.REG"
  file_level=$(( level % 16 + 1 ))
  printf "\\$(printf '%03o' $((48 + file_level)))\\377\\113\\115" >"$dir/KX_DATA"
  printf "$esc$esc" >"$dir/KEYS.BIN"
  dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT' &
done
wait
for level in $(seq 1 16); do
  dir=$work/adopt-$level
  [ -f "$dir/DONE.TXT" ] || { fail "adopt-$level: DOSBox did not finish"; continue; }
  [ "$(od -An -tu1 -N1 "$dir/KX_DATA" | tr -d ' ')" = $((48 + level)) ] || fail "adopt-$level: the settings file should hold level $level"
  compare_with_linux "$dir"
  cmp -s "$dir/KX_DATA" "$dir/KX_DATA.LNX" || fail "adopt-$level: the settings file differs from the Linux build's"
done

# kxvalue: the level character of the settings file, written as level code
# XOR 7; an empty file, a first byte 255 or 26, or no file leaves the card
# alone. One DOSBox run goes through all cases, each in a folder of its own.
dir=$(dos_folder loader)
lines=()
cases=()
for level in $(seq 0 16); do cases+=("$level:\\$(printf '%03o' $((48 + level)))\\377\\113\\115"); done
cases+=("none:\\377\\113\\115" "none:\\032" "none:" "none:-")
n=0
for c in "${cases[@]}"; do
  n=$((n + 1))
  mkdir -p "$dir/C$n"
  [ "${c#*:}" = - ] || printf "${c#*:}" >"$dir/C$n/KX_DATA"
  lines+=("del C:\\CARD.LOG" "del C:\\KX_DATA" "copy C:\\C$n\\KX_DATA C:\\ >NUL" "KXVALUE" "copy C:\\CARD.LOG C:\\C$n >NUL")
done
printf '5' >"$dir/CARD.REG"
# DOSBox takes only a few batch commands per run from the command line, but a
# batch file of any length.
if dos_run "$dir" 20000 none "${lines[@]}"; then
  n=0
  for c in "${cases[@]}"; do
    n=$((n + 1))
    level=${c%%:*}
    got=$(tr -d '\r\n' 2>/dev/null <"$dir/C$n/CARD.LOG" || true)
    if [ "$level" = none ]; then
      [ -z "$got" ] || fail "kxvalue case $n: the card should not be written, got $got"
    else
      expected=$(printf '%04X' $(( ((level - 1) ^ 7) & 0xffff )))
      [ "$got" = "$expected" ] || fail "kxvalue level $level: expected $expected written, got ${got:-nothing}"
    fi
  done
fi
finish
