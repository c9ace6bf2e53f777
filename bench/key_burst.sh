#!/usr/bin/env bash
# The bytes cardsetup sends to the terminal for a burst of 2,000 keys on the
# speed screen, '+' and '-' by turns so that each one changes the level (tmux 80x25, xterm-256color), recorded with pipe-pane.
# Usage: bench/key_burst.sh BUILD_DIR [KEYS]
set -euo pipefail
build=$(cd "${1:?usage: key_burst.sh BUILD_DIR [KEYS]}" && pwd)
keys=${2:-2000}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
socket="kx-key-burst-$$"
t() { tmux -L "$socket" "$@"; }
trap 't kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cat >"$work/run.sh" <<SH
export KX_DRIVE_C="$work/c" KX_SIM_FILE="$work/sim" PATH="$root/tools/bin:$build:\$PATH" LANG=C.UTF-8
cd "$build/messages/en"
exec "$build/cardsetup"
SH
t -f /dev/null new-session -d -s kx -x 80 -y 25 "TERM=xterm-256color bash $work/run.sh"
wait_for() {
  for _ in $(seq 100); do t capture-pane -p -t kx | grep -qF -- "$1" && return 0; sleep 0.1; done
  echo "no '$1' on the screen" >&2
  t capture-pane -p -t kx >&2
  exit 1
}
wait_for "Adapter status"
t send-keys -t kx Escape
wait_for "Esc to leave"
t send-keys -t kx Down Down Enter
sleep 1
t pipe-pane -t kx -o "cat >$work/bytes"
sleep 0.3
burst=$(for _ in $(seq $((keys / 2 - 1))); do printf '+-'; done)++
t send-keys -t kx -l "$burst"
sleep 6
t pipe-pane -t kx
sleep 0.3
echo "$keys keys (+ and - by turns) on the speed screen: $(wc -c <"$work/bytes") bytes to the terminal"
