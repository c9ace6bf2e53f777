#!/usr/bin/env bash
# The DOS test build on displays that DOSBox-X (the npm package "emulators",
# headless under Node) emulates and DOSBox does not, or set up with DOSBox-X's
# MODE command:
#   - a CGA with a monochrome monitor (machine cga_mono) after MODE BW80 or
#     MODE BW40, and a VGA after MODE BW80: the program draws mode 2 at
#     B800:0000, the Linux build's screens as a CGA shows them without
#     colours (tests/tools/monochrome_frames.cpp --black-and-white), and
#     gives the start-up mode back;
#   - mode 7 on a Hercules card and on an EGA and VGAs that a monochrome
#     monitor left in mode 7 (VIDCHK M): every screen is the Linux build's
#     through the monochrome table at B000:0000, in the five attributes that
#     every monochrome display shows apart (07h, 0Fh, 70h, 01h, 09h);
#   - 50 rows on a VGA (MODE CON LINES=50) and 43 rows on an EGA (the 8-dot
#     font, VIDCHK L): after Escape, after a break at a key wait, and after
#     Ctrl+Break typed on the emulated keyboard, the rows and character
#     height come back with the mode and cursor shape;
#   - the whole display as a user's tools left it, on a VGA: a palette tool's
#     palette register, DAC colour, border colour and bright backgrounds,
#     page 1 as the active page with text and its cursor there, a font of
#     the user's own for "A" (VIDCHK PGF), and the VESA text mode 108h
#     (VIDCHK V): after Escape and after a break VIDCHK X reads back the
#     same, with the active page's text and cursor;
#   - the joystick test left idle for 3 s (keys typed on the emulated
#     keyboard: left Shift, which gives no key, six times) on a CGA and a
#     VGA: of the copies of the screen made while it polls (one a timer
#     tick; on a CGA every access waits for a retrace), only its first
#     writes to the adapter, and on the CGA no access to its memory ends
#     while the beam draws (C:\WRITES.TXT of the test build).
emulator=other
source "$(dirname "$0")/lib.sh" "$1"
use_dosx

esc='\033' down='\000P' enter='\r'
session="$esc$down$enter$enter$enter$enter$down$enter++-$enter$down$enter$down$enter$esc"
# name, machine, the command before the run, the keys (a keys file, or
# typed: Escape, then Ctrl+Break), the start-up mode
cases=(
  "cga_mono-bw80 cga_mono MODE_BW80 session 02"
  "cga_mono-bw40 cga_mono MODE_BW40 session 00"
  "svga_s3-bw80 svga_s3 MODE_BW80 session 02"
  "hercules-mode7 hercules REM session 07"
  "ega-mode7 ega VIDCHK_M session 07"
  "vgaonly-mode7 vgaonly VIDCHK_M session 07"
  "svga_s3-mode7 svga_s3 VIDCHK_M session 07"
  "svga_et4000-mode7 svga_et4000 VIDCHK_M session 07"
  "vga50-end svga_s3 MODE_CON_LINES=50 end 03"
  "vga50-break svga_s3 MODE_CON_LINES=50 break 03"
  "vga50-typed svga_s3 MODE_CON_LINES=50 typed 03"
  "ega43-end ega VIDCHK_L end 03"
  "ega43-break ega VIDCHK_L break 03"
  "vga-palette-end svga_s3 VIDCHK_PGF end 03"
  "vga-palette-break svga_s3 VIDCHK_PGF break 03"
  "vesa-end svga_s3 VIDCHK_VF end 70"
  "vesa-break svga_s3 VIDCHK_VF break 70"
  "cga-idle cga REM idle 03"
  "svga_s3-idle svga_s3 REM idle 03"
)
for c in "${cases[@]}"; do
  read -r name machine first keys mode <<<"$c"
  dir=$(dos_folder "$name")
  cp "$build/dos/test/VIDCHK.COM" "$dir/"
  printf '%X' $(((7 - 1) ^ 7)) >"$dir/CARD.REG"
  printf '7\xff\x4b\x4d' >"$dir/KX_DATA"
  printf '1' >"$dir/T_HOT.DAT"
  settings=(dosbox.machine="$machine")
  run='CARDSETU <KEYS.BIN >OUT.TXT'
  case $keys in
  session) printf "$session" >"$dir/KEYS.BIN" ;;
  end) printf "$esc$down$esc" >"$dir/KEYS.BIN" ;;
  break) printf "$esc$down\003" >"$dir/KEYS.BIN" ;;
  typed) settings+=(--keys=256,341+284) run=CARDSETU ;;
  idle) settings+=(--keys=256,264,257,340,340,340,340,340,340,257,257,257,256) run='CARDSETU >OUT.TXT' ;;
  esac
  dosx_slot
  dosx_run "$dir" "${settings[@]}" -- "${first//_/ }" 'VIDCHK X >VID0.TXT' "$run" 'VIDCHK X >VID1.TXT' &
done
wait

for c in "${cases[@]}"; do
  read -r name machine first keys mode <<<"$c"
  dir=$work/$name
  [ -f "$dir/DONE.TXT" ] || { fail "$name: DOSBox-X did not finish"; continue; }
  before=$(tr -d '\r\n' <"$dir/VID0.TXT")
  [ "${before:0:7}" = "MODE $mode" ] || fail "$name: expected to start in mode $mode, got $before"
  case $name in
  vga50*) [[ $before == *"ROWS 50 FONT 08"* ]] || fail "$name: expected to start with 50 rows of 8 dots, got $before" ;;
  ega43*) [[ $before == *"ROWS 43 FONT 08"* ]] || fail "$name: expected to start with 43 rows of 8 dots, got $before" ;;
  vga-palette*) [[ $before == *"PAGE 01 POS 0307 "*" PAL 3F BORDER 05 DAC 102030 ATC 04 "*" GLYPH AD50" ]] ||
    fail "$name: expected to start with the palette and page 1 set, got $before" ;;
  # (A050: the sum of the emulator's own 8-dot "A", which VIDCHK F changes.)
  vesa*) [[ $before == *"VESA 0108 GLYPH "* && $before != *"GLYPH A050" ]] ||
    fail "$name: expected to start in VESA mode 108h with a glyph of the user's, got $before" ;;
  esac
  after=$(tr -d '\r\n' <"$dir/VID1.TXT")
  if [ "$keys" = typed ]; then
    # After the program has put the screen back, DOS writes "^C" and a line
    # end at the cursor for a break typed on the keyboard.
    before=$(sed 's/ POS [0-9A-F]* TEXT [0-9A-F]*//' <<<"$before")
    after=$(sed 's/ POS [0-9A-F]* TEXT [0-9A-F]*//' <<<"$after")
  fi
  [ "$after" = "$before" ] || fail "$name: the start-up display should be back ($before), got $after"
  case $keys in
  session)
    if [ "$mode" = 07 ]; then
      compare_with_linux "$dir" --mono
      others=$(frame_attributes "$dir/SCREENS.BIN" | grep -vxE '07|0f|70|01|09' | tr '\n' ' ') || true
      [ -z "$others" ] || fail "$name: attributes that a monochrome display may not show apart: $others"
    else
      compare_with_linux "$dir" --black-and-white
    fi
    ;;
  end) [ "$(tr -d '\r' <"$dir/RAN.TXT")" = $'hotoff\nkxhot' ] || fail "$name: the program should run to its end" ;;
  idle)
    # The key wait after the polling: the most copies of any.
    read -r copies writing cells _ < <(tr -d '\r' <"$dir/WRITES.TXT" | sort -r)
    snowy=0
    while read -r _ _ _ accesses; do snowy=$((snowy + 16#$accesses)); done < <(tr -d '\r' <"$dir/WRITES.TXT")
    [ "$snowy" -eq 0 ] || fail "$name: $snowy accesses to the text memory ended while the beam was drawing"
    [ $((16#$copies)) -ge 10 ] || fail "$name: the joystick test should poll for 3 s, $((16#$copies)) copies"
    [ $((16#$writing)) -eq 1 ] || fail "$name: of $((16#$copies)) copies of an idle screen, $((16#$writing)) wrote to the adapter ($((16#$cells)) cells)"
    ;;
  *)
    [ "$(tr -d '\r' <"$dir/RAN.TXT")" = hotoff ] || fail "$name: the exit sequence should not run after a break"
    [ "$(frame_count "$dir/SCREENS.BIN")" -ge 2 ] || fail "$name: the break should come at the main menu"
    ;;
  esac
done
finish
