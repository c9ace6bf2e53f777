#!/usr/bin/env bash
# The missing-file reports on a terminal (tmux), where the screen is not
# cleared between them as on DOS: each report begins on a line of its own,
# also after what hotoff printed without ending its line; with standard
# output in a file, the file holds the reports alone, as they were written.
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"
use_tmux
on_failure() { t capture-pane -p -t kx || true; }
screen() { t capture-pane -p -t kx | sed 's/ *$//' | grep -v '^$' || true; }
# Whether the screen's last lines are these; wait_for_tail waits up to 5 s.
tail_is() { [ "$(screen | tail -n "$(echo "$1" | wc -l)")" = "$1" ]; }
wait_for_tail() { wait_for 5 tail_is "$1"; }

mkdir -p "$work/bin" "$work/empty"
printf '#!/bin/sh\nprintf "hotoff was here"\n' >"$work/bin/hotoff"
chmod +x "$work/bin/hotoff"
cat >"$work/run.sh" <<SH
export KX_DRIVE_C="$work/c" KX_SIM_FILE="$work/sim" PATH="$work/bin:\$PATH" LANG=C.UTF-8 TERM=tmux-256color
cd "$work/empty"
eval "exec \"$build/cardsetup\" \${REDIRECT:-}"
SH
t new-session -d -s kx -x 80 -y 25 "$(pane_shell 300)"
t set-option -t kx status off >/dev/null

report=$'FILE ERROR\nPress any key to continue .'
t send-keys -t kx "clear; bash $work/run.sh" Enter
wait_for_tail "hotoff was here"$'\n'"$report" || fail "the first report should begin on a line of its own"
t send-keys -t kx k
wait_for_tail "$report"$'\n'"$report" || fail "the second report should begin on a line of its own"
t send-keys -t kx k
wait_for_tail "$report"$'\n'"$report"$'\n'"$report" || fail "the third report should begin on a line of its own"
t send-keys -t kx C-c
sleep 0.5

# Standard output in a file (hotoff's too): only the texts as written, none
# of the line ends the terminal gets.
t send-keys -t kx "clear; REDIRECT='>$work/out.txt' bash $work/run.sh" Enter
sleep 1
t send-keys -t kx k k
sleep 0.5
t send-keys -t kx C-c
sleep 0.5
expected=$(printf '%s' "hotoff was here" "$report" "$report" "$report")
[ "$(cat "$work/out.txt")" = "$expected" ] || fail "standard output in a file should hold the reports alone, got: $(cat -A "$work/out.txt")"

finish
