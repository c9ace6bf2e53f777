#!/usr/bin/env bash
# A whole session of the DOS build in DOSBox, which has no card at 0x200: the
# status screen by itself, the menu that refuses items 2 to 4, Escape, the
# outside programs, the closing message and the settings file; and the
# reports for missing message files, on standard output and on the screen.
source "$(dirname "$0")/lib.sh" "$1"

# Key bytes as printf escapes (a shell variable cannot hold a zero byte).
esc='\033' down='\000P' up='\000H' enter='\r'
closing=$(printf '\r\nVous pouvez \x85 pr\x82sent d\x82marrcr votre micro-ordinateur.\r\n')

# No card, no settings file, the flag file asking for kxhot. Enter on items 2
# to 4 opens nothing; item 1 opens again.
dir=$(dos_folder absent)
printf '1' >"$dir/T_HOT.DAT"
printf "$esc$down$enter$down$enter$down$enter$down$enter$esc$up$esc" >"$dir/KEYS.BIN"
if dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT'; then
  [ "$(tr -d '\r' <"$dir/RAN.TXT")" = $'hotoff\nkxhot' ] || fail "absent: hotoff then kxhot should have run, got: $(cat "$dir/RAN.TXT")"
  [ "$(cat "$dir/OUT.TXT")" = "$closing" ] || fail "absent: the closing message should be exactly CR LF, the text, CR LF in code page 437"
  [ ! -e "$dir/KX_DATA" ] || fail "absent: no settings file should be written without a confirmed choice"
  [ "$(frame_count "$dir/SCREENS.BIN")" -eq 17 ] || fail "absent: expected 17 key waits, got $(frame_count "$dir/SCREENS.BIN")"
  # The card does not answer: its message in the status screen, every time.
  frame_row "$dir/SCREENS.BIN" 0 9 | grep -q 'La carte de vitesse ne r' || fail "absent: the status screen should say the card does not answer"
  frame_row "$dir/SCREENS.BIN" 13 9 | grep -q 'La carte de vitesse ne r' || fail "absent: item 1 should open again"
  compare_with_linux "$dir"
fi

# The flag file saying anything else: no kxhot, no closing message. A saved
# level stays as it is, since a card that does not answer has no level.
dir=$(dos_folder no-flag)
printf '0' >"$dir/T_HOT.DAT"
printf '5\xff\x4b\x4d' >"$dir/KX_DATA"
printf "$esc$esc" >"$dir/KEYS.BIN"
if dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT'; then
  [ "$(tr -d '\r' <"$dir/RAN.TXT")" = hotoff ] || fail "no-flag: only hotoff should have run"
  [ ! -s "$dir/OUT.TXT" ] || fail "no-flag: nothing should be printed"
  compare_with_linux "$dir"
  cmp -s "$dir/KX_DATA" "$dir/KX_DATA.LNX" || fail "no-flag: the settings file differs from the Linux build's"
  [ "$(head -c 1 "$dir/KX_DATA")" = 5 ] || fail "no-flag: without a card the saved level 5 must stay"
fi

# Without message files: 66 reports on standard output, each waiting for a
# key, and the program runs on with empty texts.
dir=$(dos_folder no-messages --no-messages)
{ head -c 66 /dev/zero | tr '\0' k; printf "$esc$esc"; } >"$dir/KEYS.BIN"
if dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT'; then
  one_report=$(printf 'FILE ERROR\r\nPress any key to continue .')
  expected=$(for i in $(seq 66); do printf '%s' "$one_report"; done)
  [ "$(cat "$dir/OUT.TXT")" = "$expected" ] || fail "no-messages: expected 66 reports with CR LF, got $(grep -c 'FILE ERROR' "$dir/OUT.TXT") in $(stat -c %s "$dir/OUT.TXT") bytes"
  compare_with_linux "$dir"
fi
# The reports on the screen: what hotoff printed is cleared before the
# first, and each stands alone on a cleared screen, at the top.
dir=$(dos_folder report-screens --no-messages)
crlf '@echo off' 'echo hotoff>>C:\RAN.TXT' 'echo HOTOFF WAS HERE' >"$dir/HOTOFF.BAT"
{ head -c 66 /dev/zero | tr '\0' k; printf "$esc$esc"; } >"$dir/KEYS.BIN"
if dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN'; then
  [ "$(frame_count "$dir/REPORTS.BIN")" -eq 66 ] || fail "report-screens: expected 66 report screens, got $(frame_count "$dir/REPORTS.BIN")"
  expected=$(printf '%-80s\n%-80s\n' 'FILE ERROR' 'Press any key to continue .'; for _ in $(seq 23); do printf '%80s\n' ''; done)
  for frame in 0 1 65; do
    got=$(for row in $(seq 25); do frame_row "$dir/REPORTS.BIN" $frame $row; done)
    [ "$got" = "$expected" ] || fail "report-screens: report $((frame + 1)) should stand alone at the top of a clear screen, got:
$got"
  done
fi

# The programs as they ship, from the distribution folder: a session ends
# with the closing message, and kxvalue runs.
dir=$(dos_folder shipped)
cp "$build/dos/dist/KX/CARDSETU.COM" "$build/dos/dist/KX/KXVALUE.COM" "$dir/"
printf '1' >"$dir/T_HOT.DAT"
printf '3\377KM' >"$dir/KX_DATA"
printf "$esc$down$enter$esc" >"$dir/KEYS.BIN"
if dos_run "$dir" 20000 none 'CARDSETU <KEYS.BIN >OUT.TXT' 'KXVALUE'; then
  [ "$(cat "$dir/OUT.TXT")" = "$closing" ] || fail "shipped: the closing message should be printed"
  [ "$(tr -d '\r' <"$dir/RAN.TXT")" = $'hotoff\nkxhot' ] || fail "shipped: hotoff then kxhot should have run"
  [ ! -e "$dir/SCREENS.BIN" ] && [ ! -e "$dir/CARD.LOG" ] || fail "shipped: the shipped programs must not record anything"
fi
finish
