#!/usr/bin/env bash
# cardsetup on a real terminal (tmux): the screen comes up, the terminal is
# given back exactly on Escape, Ctrl+C and SIGTERM, and a terminal that is too
# small shows what size is needed and redraws once it is large enough.
set -euo pipefail
build=$(cd "${1:?usage: terminal_test.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v tmux >/dev/null; then
  echo "tmux not found: terminal test skipped"
  exit 0
fi
work=$(mktemp -d)
socket="kx-terminal-test-$$"
t() { tmux -L "$socket" "$@"; }
cleanup() {
  t kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  echo "--- screen:"
  t capture-pane -p -t kx || true
  failures=$((failures + 1))
}
screen() { t capture-pane -p -t kx; }
# Waits up to 5 s for the text to appear on the screen.
wait_for() {
  for _ in $(seq 50); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

cat >"$work/run.sh" <<SH
export KX_DRIVE_C="$work/c" KX_SIM_FILE="$work/sim" PATH="$root/tools/bin:$build:\$PATH" LANG=C.UTF-8
cd "$build/messages/en"
stty -g >"$work/stty.before"
echo \$\$ >"$work/run.pid"
"$build/cardsetup"
echo "STATUS=\$?"
stty -g >"$work/stty.after"
SH

# Starts cardsetup, waits for the main screen after the status screen.
start() {
  rm -f "$work/stty.after"
  t send-keys -t kx "clear; bash $work/run.sh" Enter
  wait_for "Adapter status" || fail "$1: the screen did not come up"
}
ended_with() {
  wait_for "STATUS=$2" || fail "$1: did not end with status $2"
  for _ in $(seq 20); do [ -s "$work/stty.after" ] && break; sleep 0.1; done
  cmp -s "$work/stty.before" "$work/stty.after" || fail "$1: terminal modes not given back"
  [ "$(t display -p -t kx '#{alternate_on}')" = 0 ] || fail "$1: still on the alternate screen"
  [ "$(t display -p -t kx '#{cursor_flag}')" = 1 ] || fail "$1: cursor still hidden"
}

t new-session -d -s kx -x 80 -y 25 "bash --norc --noprofile"
t set-option -t kx status off >/dev/null

start "Escape"
[ "$(t display -p -t kx '#{alternate_on}')" = 1 ] || fail "Escape: not on the alternate screen"
t send-keys -t kx Escape
wait_for "Esc to leave" || fail "Escape: no main menu"
t send-keys -t kx Escape
ended_with "Escape" 0

start "Ctrl+C"
t send-keys -t kx C-c
ended_with "Ctrl+C" 130

start "SIGTERM"
t send-keys -t kx Escape
wait_for "Esc to leave" || fail "SIGTERM: no main menu"
# The shell's only child now is cardsetup.
kill -TERM "$(pgrep -P "$(cat "$work/run.pid")")"
ended_with "SIGTERM" 143

start "too small"
t send-keys -t kx Escape
wait_for "Esc to leave" || fail "too small: no main menu"
t resize-window -t kx -x 70 -y 20
wait_for "Please enlarge the terminal to 80 x 25 (now 70 x 20)" || fail "too small: no notice"
t send-keys -t kx Enter
sleep 0.3
t resize-window -t kx -x 80 -y 25
wait_for "Esc to leave" || fail "too small: no redraw after the resize"
screen | grep -qF "Please enlarge" && fail "too small: notice left on the screen"
t send-keys -t kx Escape
ended_with "too small" 0

[ "$failures" = 0 ] && echo "terminal test passed"
exit "$failures"
