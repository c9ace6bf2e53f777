#!/usr/bin/env bash
# Whose terminal descriptions cardsetup reads (in tmux): a run as root takes
# them from the system's folders only, whatever HOME, TERMINFO and
# TERMINFO_DIRS say, so that a user's ~/.terminfo can neither send root's
# terminal a sequence of its own (here an smcup that sets the window title)
# nor hold the start in the open of a FIFO; an ordinary user's run still
# reads the user's own.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
use_tmux
# As root, nobody runs cardsetup too: where nobody cannot reach the build
# folder, the program, the messages and the stand-ins are copied where it can.
bin=$build stand_ins=$root/tools/bin
if [ "$(id -u)" = 0 ]; then
  scratch_for_others cardsetup
  if [ "$bin" != "$build" ]; then
    cp -r "$build/messages" "$bin/" && cp -r "$root/tools/bin" "$bin/stand-ins" || fail "cannot copy for nobody"
    stand_ins=$bin/stand-ins
  fi
fi

command -v tic >/dev/null && command -v infocmp >/dev/null || skip "tic or infocmp not found (Debian package ncurses-bin)"
infocmp -x tmux-256color >"$work/entry.src" 2>/dev/null || skip "no terminfo entry for tmux-256color"

on_failure() {
  echo "--- screen:"
  t capture-pane -p -t kx || true
}

# A user's folder with an entry for tmux-256color whose smcup sets the
# window title, and another whose entry for xterm-256color is a FIFO.
titled=$work/titled
held=$work/held
mkdir -p "$titled/.terminfo" "$held/.terminfo/x"
sed -i 's/smcup=[^,]*,/smcup=\\E]2;OWNED\\007\\E[?1049h,/' "$work/entry.src"
tic -x -o "$titled/.terminfo" "$work/entry.src" 2>"$work/tic.err" || { cat "$work/tic.err"; fail "tic"; finish; }
mkfifo "$held/.terminfo/x/xterm-256color"

cat >"$work/run.sh" <<SH
cd "$bin/messages/en"
echo \$\$ >"\$RUN/run.pid"
timeout --foreground -k 1 30 "$bin/cardsetup"
echo "STATUS=\$?"
SH

t new-session -d -s kx -x 80 -y 25 "$(pane_shell 300)"
t set-option -t kx status off >/dev/null

# One run: NAME, who (root|user), the environment's TERM and what points at
# the user's folder, what is expected (system|users: whose smcup is sent).
run_case() {
  local name=$1 who=$2 vars=$3 want=$4 run=$work/$RANDOM$RANDOM prefix=""
  mkdir -p "$run/c"
  if [ "$who" = user ] && [ "$(id -u)" = 0 ]; then
    chown -R nobody:nogroup "$run"
    prefix="setpriv --reuid=nobody --regid=nogroup --clear-groups"
  fi
  t select-pane -t kx -T start
  t send-keys -t kx "clear; $prefix env RUN=$run KX_DRIVE_C=$run/c KX_SIM_FILE=$run/sim PATH=$stand_ins:/usr/bin:/bin $vars bash $work/run.sh" Enter
  if ! wait_for 5 pane_shows kx "Adapter status"; then
    fail "$name: the screen did not come up within 5 s"
    kill -TERM "$(pgrep -P "$(cat "$run/run.pid")")" 2>/dev/null
    wait_for 5 pane_shows kx "STATUS="
    return
  fi
  local title
  title=$(t display -p -t kx '#{pane_title}')
  case $want in
    system) [ "$title" != OWNED ] || fail "$name: the user's smcup reached the terminal" ;;
    users) [ "$title" = OWNED ] || fail "$name: the user's own entry was not read (title $title)" ;;
  esac
  t send-keys -t kx Escape
  wait_for 5 pane_shows kx "Esc to leave" || fail "$name: no main menu"
  t send-keys -t kx Escape
  wait_for 5 pane_shows kx "STATUS=0" || fail "$name: did not end with status 0"
}

if [ "$(id -u)" = 0 ]; then
  chown -R nobody:nogroup "$titled" "$held"
  #        name                                  who  environment                                          smcup
  run_case "root, HOME with the user's entry"     root "TERM=tmux-256color HOME=$titled"                     system
  run_case "root, TERMINFO naming it"             root "TERM=tmux-256color TERMINFO=$titled/.terminfo"       system
  run_case "root, TERMINFO_DIRS naming it"        root "TERM=tmux-256color TERMINFO_DIRS=$titled/.terminfo"  system
  run_case "root, HOME with a FIFO for the entry" root "TERM=xterm-256color HOME=$held"                      system
  run_case "root, TERMINFO with a FIFO"           root "TERM=xterm-256color TERMINFO=$held/.terminfo"        system
  run_case "a user's run, TERMINFO of their own" user "TERM=tmux-256color TERMINFO=$titled/.terminfo" users
else
  skip_part "the runs as root (not root)"
  run_case "a user's run, TERMINFO of their own" user "TERM=tmux-256color TERMINFO=$titled/.terminfo" users
fi
finish
