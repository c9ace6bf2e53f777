#!/usr/bin/env bash
# The CPU share of cardsetup on the joystick test with a sweeping stick, in
# tmux (80x25, xterm-256color): utime + stime from /proc/PID/stat over 10 s.
# With `gamepad`, joystick A follows a virtual game controller whose stick
# sweeps likewise (cardsetup_virtual_pad, a build with SDL2 and the tests).
# Usage: bench/joystick_cpu.sh BUILD_DIR [SECONDS [sweep|gamepad]]
set -euo pipefail
build=$(cd "${1:?usage: joystick_cpu.sh BUILD_DIR [SECONDS [sweep|gamepad]]}" && pwd)
seconds=${2:-10}
source=${3:-sweep}
program=$build/cardsetup
stick=(sweep)
if [ "$source" = gamepad ]; then
  program=$build/cardsetup_virtual_pad
  stick=(gamepad 1 left)
  [ -x "$program" ] || { echo "no $program (a build with SDL2 and KX_TESTS)" >&2; exit 1; }
fi
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
socket="kx-joystick-cpu-$$"
t() { tmux -L "$socket" "$@"; }
trap 't kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cat >"$work/run.sh" <<SH
export KX_DRIVE_C="$work/c" KX_SIM_FILE="$work/sim" PATH="$root/tools/bin:$build:\$PATH" LANG=C.UTF-8
cd "$build/messages/en"
echo \$\$ >"$work/run.pid"
exec "$program"
SH
KX_SIM_FILE="$work/sim" "$build/kxsim" joystick a "${stick[@]}" >/dev/null 2>&1
t -f /dev/null new-session -d -s kx -x 80 -y 25 "TERM=xterm-256color bash $work/run.sh"
wait_for() {
  for _ in $(seq 100); do t capture-pane -p -t kx | grep -qF -- "$1" && return 0; sleep 0.1; done
  echo "no '$1' on the screen" >&2
  exit 1
}
wait_for "Adapter status"
t send-keys -t kx Escape
wait_for "Esc to leave"
t send-keys -t kx Down Enter
sleep 1
t capture-pane -p -t kx | grep -qiF "joystick" || { echo "joystick test not open" >&2; exit 1; }
pid=$(cat "$work/run.pid")
# The whole process, and its main thread alone (without the thread that moves
# the virtual controller).
ticks() { awk '{print $14 + $15}' "$1"; }
hz=$(getconf CLK_TCK)
before=$(ticks "/proc/$pid/stat")
before_main=$(ticks "/proc/$pid/task/$pid/stat")
sleep "$seconds"
after=$(ticks "/proc/$pid/stat")
after_main=$(ticks "/proc/$pid/task/$pid/stat")
awk -v a="$before" -v b="$after" -v am="$before_main" -v bm="$after_main" -v hz="$hz" -v s="$seconds" \
  -v what="$source" 'BEGIN { printf "joystick test (%s): %.2f %% of one core over %d s (main thread %.2f %%)\n",
                             what, 100 * (b - a) / hz / s, s, 100 * (bm - am) / hz / s }'
