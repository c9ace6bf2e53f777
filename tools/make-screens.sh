#!/usr/bin/env bash
# Makes the README's pictures of the main, status, speed and hot-key screens
# from the cells that cardsetup draws (glyphs and colours), with the shipped
# French messages: tests/tools/headless_frames runs the program on the
# headless platform with a key script and writes the screen at every key
# wait; tools/ansi-to-png.py --text-memory draws the frames that the pictures
# show.
#
#   tools/make-screens.sh BUILD_DIR [OUT_DIR]    (OUT_DIR: docs/screens)
#
# Needs Debian's python3-pil and fonts-dejavu-core.
set -euo pipefail
build=$(cd "${1:?usage: make-screens.sh BUILD_DIR [OUT_DIR]}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
out=${2:-$root/docs/screens}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$build/messages/fr/"* "$work/"
printf '7' >"$work/CARD.REG"       # the card present, holding level 1
printf '40 40' >"$work/JOY_A.POS"  # joystick A centred, B absent
# The frame after each key: 0 the status screen as it opens by itself,
# 1 the main menu, 6 the speed screen at level 3, 10 the hot-key screen with
# the highlight moved from the saved pair 1 to 0.
printf '\033PP\r++\033P\rH\033\033' >"$work/KEYS.BIN"
"$build/headless_frames" "$work" "$work/frames.bin"

for shot in status:0 main:1 speed:6 hotkey:10; do
  "$root/tools/ansi-to-png.py" "$out/${shot%%:*}.png" --text-memory "$work/frames.bin" "${shot#*:}"
done
