#!/usr/bin/env bash
# cardsetup on a real terminal (tmux): the screen comes up, the terminal is
# given back exactly on Escape, Ctrl+C, SIGTERM, SIGQUIT, a fault and every
# other signal that ends a program by default, Ctrl+Z
# stops it and fg brings it back, a terminal that is too small shows what
# size is needed and redraws once it is large enough, every terminal type of
# the table below draws and is given back, and a terminal that cannot draw
# (or none at all) is refused before anything runs.
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"
use_tmux

on_failure() {
  echo "--- screen:"
  screen || true
}
screen() { t capture-pane -p -t kx; }
# Waits up to 5 s for the text to appear on the screen.
shows() { wait_for 5 pane_shows kx "$1"; }

# hotoff leaves a mark, so that a refused start can be seen to run nothing.
mkdir -p "$work/bin"
printf '#!/bin/sh\ntouch "%s/hotoff.ran"\n' "$work" >"$work/bin/hotoff"
chmod +x "$work/bin/hotoff"
cat >"$work/run.sh" <<SH
export KX_DRIVE_C="$work/c" KX_SIM_FILE="$work/sim" PATH="$work/bin:$root/tools/bin:$build:\$PATH" LANG=C.UTF-8
cd "\${MESSAGES:-$build/messages/en}"
stty -g >"$work/stty.before"
echo \$\$ >"$work/run.pid"
# FSIZE: a file size limit for cardsetup alone; REDIRECT: its standard output.
( [ -n "\${FSIZE:-}" ] && ulimit -f "\$FSIZE"; eval "exec \"$build/cardsetup\" \${REDIRECT:-}" )
echo "STATUS=\$?"
stty -g >"$work/stty.after"
SH

# Starts cardsetup (with TERM=$2 when given), waits for the status screen.
start() {
  rm -f "$work/stty.after"
  t send-keys -t kx "clear; ${3:-} TERM=${2:-tmux-256color} bash $work/run.sh" Enter
  shows "Adapter status" || fail "$1: the screen did not come up"
}
child() { pgrep -P "$(cat "$work/run.pid")"; }
ended_with() {
  shows "STATUS=$2" || fail "$1: did not end with status $2"
  for _ in $(seq 20); do [ -s "$work/stty.after" ] && break; sleep 0.1; done
  cmp -s "$work/stty.before" "$work/stty.after" || fail "$1: terminal modes not given back"
  [ "$(t display -p -t kx '#{alternate_on}')" = 0 ] || fail "$1: still on the alternate screen"
  [ "$(t display -p -t kx '#{cursor_flag}')" = 1 ] || fail "$1: cursor still hidden"
}

t new-session -d -s kx -x 80 -y 25 "$(pane_shell 300)"
t set-option -t kx status off >/dev/null

start "Escape"
[ "$(t display -p -t kx '#{alternate_on}')" = 1 ] || fail "Escape: not on the alternate screen"
t send-keys -t kx Escape
shows "Esc to leave" || fail "Escape: no main menu"
t send-keys -t kx Escape
ended_with "Escape" 0

start "Ctrl+C"
t send-keys -t kx C-c
ended_with "Ctrl+C" 130

start "SIGTERM"
t send-keys -t kx Escape
shows "Esc to leave" || fail "SIGTERM: no main menu"
# The shell's only child now is cardsetup.
kill -TERM "$(child)"
ended_with "SIGTERM" 143

start "too small"
t send-keys -t kx Escape
shows "Esc to leave" || fail "too small: no main menu"
t resize-window -t kx -x 70 -y 20
shows "Please enlarge the terminal to 80 x 25 (now 70 x 20)" || fail "too small: no notice"
t send-keys -t kx Enter
sleep 0.3
# One row or one column short is too small as well.
for size in "80 24" "79 25"; do
  read -r x y <<<"$size"
  t resize-window -t kx -x "$x" -y "$y"
  shows "Please enlarge the terminal to 80 x 25 (now $x x $y)" || fail "too small: no notice at $x x $y"
done
t resize-window -t kx -x 80 -y 25
shows "Esc to leave" || fail "too small: no redraw after the resize"
screen | grep -qF "Please enlarge" && fail "too small: notice left on the screen"
t send-keys -t kx Escape
ended_with "too small" 0

start "SIGQUIT"
kill -QUIT "$(child)"
ended_with "SIGQUIT" 131

# A fault ends the program with its signal, the terminal given back.
start "SIGSEGV"
kill -SEGV "$(child)"
ended_with "SIGSEGV" 139

# So does every other signal that ends a program by default.
for sig in USR1 USR2 ALRM VTALRM PROF XCPU PWR; do
  start "SIG$sig"
  kill -"$sig" "$(child)"
  ended_with "SIG$sig" $((128 + $(kill -l "$sig")))
done

# Alt with a key that is not a letter is no Escape: the program stays.
start "Alt keys"
t send-keys -t kx Escape
shows "Esc to leave" || fail "Alt keys: no main menu"
t send-keys -t kx M-1 M-- M-= M-.
sleep 0.5
screen | grep -qF "Esc to leave" || fail "Alt keys: the program left the main menu"
t send-keys -t kx Escape
ended_with "Alt keys" 0

# Ctrl+Z gives the terminal back while stopped; fg takes it again and redraws.
start "Ctrl+Z"
t send-keys -t kx Escape
shows "Esc to leave" || fail "Ctrl+Z: no main menu"
pid=$(child)
t send-keys -t kx C-z
stopped=no
for _ in $(seq 50); do
  case "$(ps -o stat= -p "$pid")" in T*) stopped=yes && break ;; esac
  sleep 0.1
done
[ "$stopped" = yes ] || fail "Ctrl+Z: not stopped"
sleep 0.3
[ "$(t display -p -t kx '#{alternate_on}')" = 0 ] || fail "Ctrl+Z: still on the alternate screen while stopped"
[ "$(t display -p -t kx '#{cursor_flag}')" = 1 ] || fail "Ctrl+Z: cursor hidden while stopped"
t send-keys -t kx "clear; fg" Enter
shows "Esc to leave" || fail "Ctrl+Z: no redraw after fg"
[ "$(t display -p -t kx '#{alternate_on}')" = 1 ] || fail "Ctrl+Z: not on the alternate screen after fg"
t send-keys -t kx Escape
ended_with "Ctrl+Z" 0

# Started too small and enlarged: nothing of the screen stays after the end.
t resize-window -t kx -x 70 -y 20
rm -f "$work/stty.after"
t send-keys -t kx "clear; bash $work/run.sh" Enter
shows "Please enlarge the terminal" || fail "started small: no notice"
t resize-window -t kx -x 80 -y 25
shows "Adapter status" || fail "started small: no status screen after the resize"
t send-keys -t kx Escape
shows "Esc to leave" || fail "started small: no main menu"
t send-keys -t kx Escape
ended_with "started small" 0
screen | grep -qE "Esc to leave|─" && fail "started small: rows of the screen left after the end"

# Terminal types: whether they have an alternate screen and colours, and
# whether full blocks may show. Each draws without padding text, shows the
# key caps (by colour or reverse video), and is given back: the old screen,
# or a cleared one. Without colours the panels are blank areas, not walls of
# full blocks, and the menu's labels on them are underlined; with 16 colours
# every block is a blank on its colour too (with 8, a bright one keeps its
# glyph).
while read -r term alternate colours blocks; do
  start "TERM=$term" "$term"
  t send-keys -t kx Escape
  shows "Esc to leave" || fail "TERM=$term: no main menu"
  screen | grep -qF '$<' && fail "TERM=$term: padding shown as text"
  t capture-pane -p -e -t kx | grep -qE $'\e\\[(7|41|0;7)m Esc' || fail "TERM=$term: no key cap look"
  [ "$blocks" = no ] && screen | grep -qF "█" && fail "TERM=$term: full blocks on the main screen"
  if [ "$colours" = no ]; then
    t capture-pane -p -e -t kx | grep -qE $'\e\\[4m[A-Za-z]' || fail "TERM=$term: no underlined label"
  fi
  t send-keys -t kx Escape
  ended_with "TERM=$term" 0
  if [ "$alternate" = no ]; then
    screen | grep -qF "Esc to leave" && fail "TERM=$term: the screen stays after the end"
    [ "$(screen | head -1)" = "STATUS=0" ] || fail "TERM=$term: not cleared with the cursor at the top left"
  fi
done <<'TYPES'
tmux-256color yes yes no
xterm-256color yes yes no
linux no yes yes
vt220 no no no
vt100 no no no
TYPES

# Terminals that cannot draw, and no terminal: one line saying why and what
# to do, a failure status, and nothing run (hotoff) or written (the state
# file). A type without a terminfo entry is told where to get one and which
# type works here.
missing="this machine has no terminfo entry for that terminal type; install it"
while IFS='|' read -r term line; do
  rm -f "$work/hotoff.ran" "$work/stty.after"
  # The last run's status must be off the screen before the next one starts.
  t send-keys -t kx "clear" Enter
  for _ in $(seq 50); do screen | grep -q "STATUS=" || break; sleep 0.1; done
  t send-keys -t kx "clear; TERM=$term bash $work/run.sh 2>$work/err" Enter
  shows "STATUS=1" || fail "TERM=$term: not refused with status 1"
  [ "$(cat "$work/err")" = "cardsetup: ${line//@MISSING@/$missing}" ] ||
    fail "TERM=$term: not the one line expected on standard error: $(cat "$work/err")"
  [ -e "$work/hotoff.ran" ] && fail "TERM=$term: hotoff ran"
done <<'REFUSED'
dumb|TERM=dumb cannot place the cursor; a full-screen terminal is needed
no-such-terminal|TERM=no-such-terminal: @MISSING@ (Debian package ncurses-term) or start with TERM=xterm-256color
no-such-kitty|TERM=no-such-kitty: @MISSING@ (Debian package kitty-terminfo) or start with TERM=xterm-256color
|TERM is not set; start with TERM=xterm-256color
REFUSED
rm -f "$work/hotoff.ran" "$work/sim"
status=0
(export KX_DRIVE_C="$work/c" KX_SIM_FILE="$work/sim" PATH="$work/bin:$PATH"
  exec timeout -k 5 10 setsid -w "$build/cardsetup" </dev/null >/dev/null 2>"$work/err") || status=$?
if [ "$status" = 124 ] || [ "$status" = 137 ]; then fail "no terminal: cardsetup ran out of time (10 s)"; fi
[ "$status" = 1 ] || fail "no terminal: status $status"
[ "$(wc -l <"$work/err")" = 1 ] || fail "no terminal: not one line on standard error: $(cat "$work/err")"
[ -e "$work/hotoff.ran" ] && fail "no terminal: hotoff ran"
[ -e "$work/sim" ] && fail "no terminal: the state file was written"

# A burst of keys ends in one frame or two, not one per key.
start "key burst"
t send-keys -t kx Escape
shows "Esc to leave" || fail "key burst: no main menu"
t send-keys -t kx Down Down Enter
shows "Speed level chosen" || fail "key burst: no speed screen"
sleep 0.5
t pipe-pane -t kx -o "cat >$work/burst"
sleep 0.3
t send-keys -t kx -l "$(for _ in $(seq 999); do printf '+-'; done)++"
sleep 4
t pipe-pane -t kx
bytes=$(wc -c <"$work/burst")
[ "$bytes" -lt 50000 ] || fail "key burst: $bytes bytes for 2,000 keys"
t send-keys -t kx Escape
shows "Esc to leave" || fail "key burst: no main menu after the speed screen"
t send-keys -t kx Escape
ended_with "key burst" 0

# No file may grow (ulimit -f 0): saving fails, and the program goes on.
start "ulimit -f 0" "tmux-256color" "FSIZE=0"
t send-keys -t kx Escape
shows "Esc to leave" || fail "ulimit -f 0: no main menu"
t send-keys -t kx Down Down Enter
shows "Speed level chosen" || fail "ulimit -f 0: no speed screen"
t send-keys -t kx + Enter
shows "Esc to leave" || fail "ulimit -f 0: no main menu after saving"
t send-keys -t kx Escape
ended_with "ulimit -f 0" 0

# The closing message: with standard output closed it lands nowhere (not on
# the screen); on a full disk its loss is reported with a failure status.
mkdir -p "$work/c"
printf '1' >"$work/c/T_HOT.DAT"
start "stdout closed" "tmux-256color" "REDIRECT='>&-'"
t send-keys -t kx Escape
shows "Esc to leave" || fail "stdout closed: no main menu"
t send-keys -t kx Escape
ended_with "stdout closed" 0
screen | grep -qF "Vous pouvez" && fail "stdout closed: the closing message is on the screen"
start "stdout full" "tmux-256color" "REDIRECT='>/dev/full 2>$work/err'"
t send-keys -t kx Escape
shows "Esc to leave" || fail "stdout full: no main menu"
t send-keys -t kx Escape
ended_with "stdout full" 1
grep -q "standard output" "$work/err" || fail "stdout full: no report on standard error: $(cat "$work/err")"
rm -f "$work/c/T_HOT.DAT"

# Started where there are no message files: a report for each, each waiting
# for a key; after the end, with the terminal given back, one line on
# standard error (on a line of its own after the last report) says where they
# were looked for and where the shipped ones are.
# The folder's name holds an escape sequence, which the line shows as text.
mkdir "$work/empty"$'\e[7m'
t send-keys -t kx "clear; MESSAGES=\$'$work/empty\\e[7m' bash $work/run.sh" Enter
shows "Press any key to continue" || fail "no message files: no report"
# A key for each of N reports, then Escape twice; the run ends.
past_reports() {
  for _ in $(seq "$1"); do t send-keys -t kx x; sleep 0.01; done
  sleep 0.5
  t send-keys -t kx Escape
  sleep 0.3
  t send-keys -t kx Escape
  ended_with "$2" 0
}
past_reports 66 "no message files"
note="cardsetup: 65 message files were not found (msg41, msg42, msg43, msg44, msg45, msg46, msg47, msg48, msg49, \
msg50 and 55 more) in $work/empty\\e[7m, the folder it was started in; the shipped ones \
are in $build/messages (en, fr): start it in one of those, or use the installed cardsetup command, which goes \
to the set or folder that KX_MESSAGES names"
t capture-pane -p -J -t kx | grep -qxF "$note" ||
  fail "no message files: not the note after the end: $(t capture-pane -p -J -t kx | grep cardsetup)"
[ "$(t capture-pane -p -J -t kx | grep -c 'message files were not found')" = 1 ] || fail "no message files: not one note"

# The reports in a file: while the program waits for the key, the terminal
# shows the report too, on a line of its own each time; the file holds the
# reports alone.
t send-keys -t kx "clear; MESSAGES=\$'$work/empty\\e[7m' REDIRECT='>$work/out.txt' bash $work/run.sh" Enter
shows "Press any key to continue" || fail "reports in a file: no report on the terminal"
t send-keys -t kx x
wait_for 5 eval '[ "$(screen | grep -c "^Press any key to continue \.$")" = 2 ]' ||
  fail "reports in a file: the second report is not on a line of its own"
past_reports 65 "reports in a file"
[ "$(grep -o 'FILE ERROR' "$work/out.txt" | wc -l)" = 66 ] || fail "reports in a file: not 66 reports in the file"

finish
