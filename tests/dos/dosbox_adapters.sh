#!/usr/bin/env bash
# The DOS test build on each display adapter DOSBox emulates, through every
# screen (status, the joystick test's stages, the speed and hot-key screens):
# on CGA, EGA and VGA the program draws mode 3 at B800:0000, the same cells
# as the Linux build; on a Hercules card (BIOS mode 7), and on a VGA that a
# monochrome monitor left in mode 7, it stays in mode 7 and draws at
# B000:0000 the VGA screens through the monochrome table; on a VGA left in
# mode 2 (black and white, as MODE BW80 sets it for a monochrome monitor on
# a CGA) it draws mode 2 at B800:0000 through the same table, in the
# attributes a CGA shows without colours. At the end each machine is back
# in its start-up mode with its cursor shape, and the active page's text and
# cursor come back (VIDCHK X), on a VGA also with a palette, page 1 and a
# font of the user's own set (VIDCHK PGF). (DOSBox-X's cga_mono:
# tests/dos/dosx_adapters.sh.)
source "$(dirname "$0")/lib.sh" "$1"

esc='\033' down='\000P' enter='\r'
# name, DOSBox machine, what runs first, the start-up mode
cases=(
  "hercules hercules - 07"
  "vga-mode7 svga_s3 VIDCHK_M 07"
  "vga-bw80 svga_s3 VIDCHK_B 02"
  "cga cga - 03"
  "ega ega - 03"
  "vgaonly vgaonly - 03"
  "svga_s3 svga_s3 - 03"
  "vga-user svga_s3 VIDCHK_PGF 03"
)
for c in "${cases[@]}"; do
  read -r name machine first mode <<<"$c"
  dir=$(dos_folder "$name")
  cp "$build/dos/test/VIDCHK.COM" "$dir/"
  printf '%X' $(((7 - 1) ^ 7)) >"$dir/CARD.REG"
  printf '7\xff\x4b\x4d' >"$dir/KX_DATA"
  printf "$esc$down$enter$enter$enter$enter$down$enter++-$enter$down$enter$down$enter$esc" >"$dir/KEYS.BIN"
  [ "$first" = - ] && first=REM || first=${first/_/ }
  DOS_MACHINE=$machine dos_run "$dir" 20000 none "$first" 'VIDCHK X >VID0.TXT' 'CARDSETU <KEYS.BIN >OUT.TXT' \
    'VIDCHK X >VID1.TXT' &
done
wait

# Where two frame files first differ, as "frame F, row R, column C".
first_difference() {
  local at
  at=$(cmp "$1" "$2" 2>/dev/null | awk '{print $5}' | tr -d ,) || true
  [ -n "$at" ] || return 1
  at=$((at - 1))
  echo "frame $((at / 4000)), row $((at % 4000 / 160 + 1)), column $((at % 160 / 2 + 1))"
}

vga=$work/svga_s3
for c in "${cases[@]}"; do
  read -r name machine first mode <<<"$c"
  dir=$work/$name
  [ -f "$dir/DONE.TXT" ] || {
    fail "$name: DOSBox did not finish"
    continue
  }
  before=$(tr -d '\r\n' <"$dir/VID0.TXT")
  [ "${before:0:7}" = "MODE $mode" ] || fail "$name: expected to start in mode $mode, got $before"
  after=$(tr -d '\r\n' <"$dir/VID1.TXT")
  [ "$after" = "$before" ] || fail "$name: the start-up display should be back ($before), got $after"
  if [ "$mode" = 07 ]; then
    [ "$(frame_count "$dir/SCREENS.BIN")" -gt 0 ] || fail "$name: no screen was recorded"
    [ -f "$vga/SCREENS.BIN" ] || continue
    "$build/monochrome_frames" "$vga/SCREENS.BIN" "$dir/MONO.BIN"
    if where=$(first_difference "$dir/SCREENS.BIN" "$dir/MONO.BIN"); then
      fail "$name: B000:0000 differs from the VGA screens in monochrome first at $where"
    elif [ "$(stat -c %s "$dir/SCREENS.BIN")" -ne "$(stat -c %s "$dir/MONO.BIN")" ]; then
      fail "$name: $(frame_count "$dir/SCREENS.BIN") frames, VGA $(frame_count "$vga/SCREENS.BIN")"
    fi
  elif [ "$mode" = 02 ]; then
    compare_with_linux "$dir" --black-and-white
  else
    compare_with_linux "$dir"
  fi
done
# Every screen was reached: 21 key waits.
[ "$(frame_count "$vga/SCREENS.BIN")" -eq 21 ] || fail "svga_s3: expected 21 key waits, got $(frame_count "$vga/SCREENS.BIN")"
finish
