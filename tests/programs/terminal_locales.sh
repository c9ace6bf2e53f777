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
# (LOCPATH), so the machine needs no change for it. Run as root, the test
# runs the program as the user nobody, and once as root, where LOCPATH is not
# taken (a privileged run finds locales in the system's folders only): the
# locale is then one that is not installed, and the screen is C's.
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"
use_tmux
command -v luit >/dev/null || skip "luit not found (Debian package luit)"
command -v localedef >/dev/null || skip "localedef not found (Debian package locales)"
user=()
program=$build/cardsetup
messages=$build/messages/fr
if [ "$(id -u)" = 0 ]; then
  scratch_for_others cardsetup
  user=("${nobody[@]}")
  program=$bin/cardsetup
  if [ "$bin" != "$build" ]; then
    cp -r "$build/messages/fr" "$work/messages"
    messages=$work/messages
  fi
fi

on_failure() {
  echo "--- screen:"
  screen || true
}
screen() { t capture-pane -p -t kx; }
shows() { wait_for 5 pane_shows kx "$1"; }

mkdir -p "$work/locale"
localedef -i fr_FR -f ISO-8859-1 "$work/locale/fr_FR.ISO-8859-1" >"$work/localedef.out" 2>&1 ||
  skip "localedef could not make fr_FR.ISO-8859-1 (Debian package locales): $(tail -n 1 "$work/localedef.out")"

# run.sh LOCALE FOLDER: cardsetup in the locale, its drive C and state file
# in the folder.
cat >"$work/run.sh" <<SH
export KX_DRIVE_C="\$2/c" KX_SIM_FILE="\$2/sim" PATH="$root/tools/bin:\$PATH" LOCPATH="$work/locale"
export TERM=tmux-256color HOME="\$2"
unset LC_ALL LC_CTYPE LANGUAGE
cd "$messages"
LANG=\$1 luit -encoding ISO-8859-1 -- "$program" 2>"\$2/luit.err"
echo "STATUS=\$?"
SH
mkdir -p "$work/user" "$work/root"
[ ${#user[@]} -eq 0 ] || chown nobody "$work/user"

t new-session -d -s kx -x 80 -y 25 "$(pane_shell 120)"
t set-option -t kx status off >/dev/null

# The main screen as the 8-bit terminal shows it.
expected() {
  LC_ALL=C.UTF-8 sed -e 'y/▄▀█▌▐═║╔╗╚╝○→/     ─│┌┐└┘o>/' "$root/docs/screens/main.txt" |
    if [ "$1" = C ]; then LC_ALL=C.UTF-8 sed -e 'y/ÉéèàçêâôûîÀ/Eeeaceaouia/'; else cat; fi |
    sed -e 's/ *$//'
}

# try WHAT LOCALE EXPECTED [RUNNER...]: the main screen in the locale as the
# terminal shows it for EXPECTED (C, or the locale itself); without a runner
# as root.
try() {
  local what=$1 locale=$2 as=$3 folder=$work/user
  shift 3
  [ $# -eq 0 ] && [ ${#user[@]} -ne 0 ] && folder=$work/root
  t send-keys -t kx "clear; $* bash $work/run.sh $locale $folder" Enter
  if ! shows "Appuyez sur"; then
    fail "$what: the status screen did not come up"
    return
  fi
  t send-keys -t kx Escape
  shows "Choisissez une rubrique" || fail "$what: no main menu"
  sleep 0.3
  screen | sed -e 's/ *$//' >"$work/shown"
  expected "$as" >"$work/expected"
  diff "$work/expected" "$work/shown" >"$work/diff" ||
    fail "$what: the main screen is not what the terminal should show:
$(head -n 20 "$work/diff")"
  t send-keys -t kx Escape
  shows "STATUS=0" || fail "$what: did not end with status 0"
}

try "C" C C "${user[@]}"
try "ISO-8859-1" fr_FR.ISO-8859-1 fr_FR.ISO-8859-1 "${user[@]}"
if [ ${#user[@]} -ne 0 ]; then
  try "ISO-8859-1 from LOCPATH as root" fr_FR.ISO-8859-1 C
fi
finish
