#!/usr/bin/env bash
# cardsetup in locales that are not UTF-8, on an 8-bit terminal: luit between
# the program and tmux takes the program's bytes as ISO-8859-1 (and its
# alternate character set as the DEC line-drawing set), as xterm -en
# iso8859-1 or a serial console would, and hands tmux what they show. The
# main screen must then be the one of docs/screens/main.txt as such a terminal
# can show it: single lines for all lines, blanks for the blocks, o for the
# circle; é and the other accented letters in ISO-8859-1, their plain letters
# in the C locale. UTF-8 sent to such a terminal shows as two or three Latin-1
# characters each.
#
# The ISO-8859-1 locale is made with localedef in the test's own folder
# (LOCPATH), so the machine needs no change for it.
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"
use_tmux
command -v luit >/dev/null || skip "luit not found (Debian package luit)"
command -v localedef >/dev/null || skip "localedef not found (Debian package locales)"

on_failure() {
  echo "--- screen:"
  screen || true
}
screen() { t capture-pane -p -t kx; }
shows() { wait_for 5 pane_shows kx "$1"; }

mkdir -p "$work/locale" "$work/c"
localedef -i fr_FR -f ISO-8859-1 "$work/locale/fr_FR.ISO-8859-1" >"$work/localedef.out" 2>&1 ||
  skip "localedef could not make fr_FR.ISO-8859-1 (Debian package locales): $(tail -n 1 "$work/localedef.out")"

cat >"$work/run.sh" <<SH
export KX_DRIVE_C="$work/c" KX_SIM_FILE="$work/sim" PATH="$root/tools/bin:\$PATH" LOCPATH="$work/locale"
export TERM=tmux-256color
unset LC_ALL LC_CTYPE LANGUAGE
cd "$build/messages/fr"
LANG=\$1 luit -encoding ISO-8859-1 -- "$build/cardsetup" 2>"$work/luit.err"
echo "STATUS=\$?"
SH

t new-session -d -s kx -x 80 -y 25 "$(pane_shell 120)"
t set-option -t kx status off >/dev/null

# The main screen as the 8-bit terminal shows it.
expected() {
  LC_ALL=C.UTF-8 sed -e 'y/▄▀█▌▐═║╔╗╚╝○→/     ─│┌┐└┘o>/' "$root/docs/screens/main.txt" |
    if [ "$1" = C ]; then LC_ALL=C.UTF-8 sed -e 'y/ÉéèàçêâôûîÀ/Eeeaceaouia/'; else cat; fi |
    sed -e 's/ *$//'
}

for locale in C fr_FR.ISO-8859-1; do
  t send-keys -t kx "clear; bash $work/run.sh $locale" Enter
  if ! shows "Appuyez sur"; then
    fail "$locale: the status screen did not come up"
    continue
  fi
  t send-keys -t kx Escape
  shows "Choisissez une rubrique" || fail "$locale: no main menu"
  sleep 0.3
  screen | sed -e 's/ *$//' >"$work/shown.$locale"
  expected "$locale" >"$work/expected.$locale"
  diff "$work/expected.$locale" "$work/shown.$locale" >"$work/diff.$locale" ||
    fail "$locale: the main screen is not what the terminal should show:
$(head -n 20 "$work/diff.$locale")"
  t send-keys -t kx Escape
  shows "STATUS=0" || fail "$locale: did not end with status 0"
done
finish
