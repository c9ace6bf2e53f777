#!/usr/bin/env bash
# A break (Ctrl+C) at a key wait ends the DOS build at once, as DOS ends a
# program on a break, but with the screen given back: the start-up video
# mode, its cursor shape, and on an EGA or VGA its rows and character
# height (43 or 50 rows of the 8-dot font, which setting the mode alone
# turns into 25 rows of 14 or 16). The exit sequence does not run. A normal
# end gives the same display back.
source "$(dirname "$0")/lib.sh" "$1"

esc='\033' down='\000P'
# name, DOSBox machine, VIDCHK's settings before the run, how it ends, the
# display at start-up
cases=(
  "break svga_s3 S break MODE_01_CURSOR_0105_ROWS_25_FONT_16"
  "normal svga_s3 S end MODE_01_CURSOR_0105_ROWS_25_FONT_16"
  "vga50-break svga_s3 L break MODE_03_CURSOR_0607_ROWS_50_FONT_08"
  "vga50-end svga_s3 L end MODE_03_CURSOR_0607_ROWS_50_FONT_08"
  "vga43-break svga_s3 EL break MODE_03_CURSOR_0607_ROWS_43_FONT_08"
  "ega43-break ega L break MODE_03_CURSOR_0607_ROWS_43_FONT_08"
  "ega43-end ega L end MODE_03_CURSOR_0607_ROWS_43_FONT_08"
)
for c in "${cases[@]}"; do
  read -r name machine setting ending display <<<"$c"
  dir=$(dos_folder "$name")
  cp "$build/dos/test/VIDCHK.COM" "$dir/"
  printf '1' >"$dir/T_HOT.DAT"
  printf '1' >"$dir/CARD.REG"
  if [ "$ending" = break ]; then
    printf "$esc$down\003$esc$esc" >"$dir/KEYS.BIN"
  else
    printf "$esc$down$esc" >"$dir/KEYS.BIN"
  fi
  DOS_MACHINE=$machine dos_run "$dir" 20000 none "VIDCHK $setting" 'VIDCHK >VID0.TXT' 'CARDSETU <KEYS.BIN >OUT.TXT' \
    'VIDCHK >VID.TXT' &
done
wait

for c in "${cases[@]}"; do
  read -r name machine setting ending display <<<"$c"
  dir=$work/$name
  [ -f "$dir/DONE.TXT" ] || { fail "$name: DOSBox did not finish"; continue; }
  display=${display//_/ }
  [ "$(tr -d '\r\n' <"$dir/VID0.TXT")" = "$display" ] || fail "$name: VIDCHK should set $display, got $(cat "$dir/VID0.TXT")"
  [ "$(tr -d '\r\n' <"$dir/VID.TXT")" = "$display" ] ||
    fail "$name: the start-up display should be back ($display), got $(cat "$dir/VID.TXT")"
  if [ "$ending" = break ]; then
    [ "$(tr -d '\r' <"$dir/RAN.TXT")" = hotoff ] || fail "$name: kxhot should not run after a break"
    [ ! -s "$dir/OUT.TXT" ] || fail "$name: nothing should be printed after a break"
    # Escape, the two bytes of Down, then the break at the fourth key wait.
    [ "$(frame_count "$dir/SCREENS.BIN")" -eq 4 ] || fail "$name: the program should end at the fourth key wait"
  else
    grep -q 'micro-ordinateur' "$dir/OUT.TXT" || fail "$name: the closing message should be printed"
  fi
done
finish
