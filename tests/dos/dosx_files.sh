#!/usr/bin/env bash
# The settings file's DOS attributes in DOSBox-X (the npm package
# "emulators", headless under Node), whose DOS lets a program write and
# delete a read-only file where MS-DOS refuses both: the program looks at
# the attributes itself. A read-only C:\KX_DATA (ATTRIB +R) is never
# written nor replaced, whatever its length, and the save fails as for a
# file that cannot be opened, the program going on to its end; a hidden
# system file of another length is replaced by one that keeps both
# attributes (and gets the archive bit, as any file written does).
emulator=other
source "$(dirname "$0")/lib.sh" "$1"
use_dosx

esc='\033' down='\000P' enter='\r'
# name, ATTRIB's settings, the old file
cases=(
  "read-only-4 +R 7\\377KM"
  "read-only-3 +R 7\\377K"
  "hidden-system +H_+S 7\\377K"
)
for c in "${cases[@]}"; do
  read -r name attributes content <<<"$c"
  dir=$(dos_folder "$name")
  printf '1' >"$dir/CARD.REG"
  printf "$content" >"$dir/KX_DATA"
  printf '1' >"$dir/T_HOT.DAT" # the flag file: kxhot runs at the end
  # The speed screen: + and Enter save level 8.
  printf "$esc$down$down$enter+$enter$esc" >"$dir/KEYS.BIN"
  dosx_slot
  dosx_run "$dir" -- "ATTRIB ${attributes//_/ } KX_DATA" 'CARDSETU <KEYS.BIN >OUT.TXT' 'ATTRIB KX_DATA >ATTR.TXT' &
done
wait

for c in "${cases[@]}"; do
  read -r name attributes content <<<"$c"
  dir=$work/$name
  [ -f "$dir/DONE.TXT" ] || { fail "$name: DOSBox-X did not finish"; continue; }
  # ATTRIB's line: the attribute letters, then the path.
  flags=$(sed -n 's/^\(.*\)C:\\KX_DATA.*/\1/p' "$dir/ATTR.TXT" | tr -d ' \t')
  if [ "$attributes" = +R ]; then
    cmp -s "$dir/KX_DATA" <(printf "$content") || fail "$name: the read-only file should be left alone, got $(od -An -tx1 "$dir/KX_DATA")"
    [ "$flags" = R ] || [ "$flags" = AR ] || fail "$name: the file should stay read-only, ATTRIB shows \"$flags\""
  else
    [ "$(head -c 1 "$dir/KX_DATA")" = 8 ] && [ "$(stat -c %s "$dir/KX_DATA")" -eq 4 ] ||
      fail "$name: the settings file should hold level 8 in 4 bytes, got $(od -An -tx1 "$dir/KX_DATA")"
    [ "$flags" = ASH ] || fail "$name: the new file should be hidden and system (and archive), ATTRIB shows \"$flags\""
  fi
  [ ! -e "$dir/KX_DATA.\$\$\$" ] || fail "$name: KX_DATA.\$\$\$ should be removed"
  [ "$(tr -d '\r' <"$dir/RAN.TXT")" = $'hotoff\nkxhot' ] || fail "$name: the program should go on to its end"
  [ "$(frame_count "$dir/SCREENS.BIN")" -eq 9 ] || fail "$name: expected 9 key waits, got $(frame_count "$dir/SCREENS.BIN")"
done
finish
