#!/usr/bin/env bash
# What the DOS build finds on DOSBox's own hardware: the game port as DOSBox
# emulates it (the status screen's joystick line), the speed probe at fixed
# CPU speeds from slow to fast, and a break at a key wait.
source "$(dirname "$0")/lib.sh" "$1"

esc='\033' down='\000P' enter='\r'
text() { iconv -f CP437 -t UTF-8; }

# The status screen's joystick line (row 15 from column 62) for each
# joystick type; DOSBox centres the sticks when no host joystick is there.
for type in none 2axis 4axis; do
  dir=$(dos_folder joystick-$type)
  printf '1' >"$dir/CARD.REG"
  printf "$esc$esc" >"$dir/KEYS.BIN"
  dos_run "$dir" 20000 "$type" 'CARDSETU <KEYS.BIN >OUT.TXT' &
done
wait
for type in none 2axis 4axis; do
  dir=$work/joystick-$type
  [ -f "$dir/DONE.TXT" ] || { fail "joystick-$type: DOSBox did not finish"; continue; }
  line=$(frame_row "$dir/SCREENS.BIN" 0 15 | cut -c62-75 | text | sed 's/ *█.*$//')
  expected=$(text <"$build/messages/fr/msg$(case $type in none) echo 82 ;; 2axis) echo 51 ;; 4axis) echo 87 ;; esac)")
  echo "joysticktype=$type: \"$line\""
  [ "$line" = "$expected" ] || fail "joystick-$type: the status screen shows \"$line\", expected \"$expected\""
done

# The speed probe (row 7 from column 63 of the speed screen) at fixed cycles:
# it never falls as the machine gets faster and spans several levels.
cycles=(500 1000 2000 3000 4500 6000 8000 10000 15000 30000)
for c in "${cycles[@]}"; do
  dir=$(dos_folder probe-$c)
  printf '1' >"$dir/CARD.REG"
  printf "$esc$down$down$enter$esc$esc" >"$dir/KEYS.BIN"
  dos_run "$dir" "$c" none 'CARDSETU <KEYS.BIN >OUT.TXT' &
done
wait
previous=0
levels=()
for c in "${cycles[@]}"; do
  dir=$work/probe-$c
  [ -f "$dir/DONE.TXT" ] || { fail "probe-$c: DOSBox did not finish"; continue; }
  # Key waits: Escape, Down (two bytes) twice, Enter; the seventh is the speed screen's.
  level=$(frame_row "$dir/SCREENS.BIN" 6 7 | cut -c63-68 | tr -d ' ')
  levels+=("$c:$level")
  [ -n "$level" ] && [ "$level" -ge "$previous" ] || fail "probe: level $level at $c cycles is below $previous at fewer cycles"
  previous=${level:-0}
done
echo "probe level by DOSBox cycles: ${levels[*]}"
distinct=$(printf '%s\n' "${levels[@]}" | cut -d: -f2 | sort -u | wc -l)
[ "$distinct" -ge 4 ] || fail "probe: only $distinct different levels over ${#cycles[@]} speeds"
finish
