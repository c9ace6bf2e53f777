#!/usr/bin/env bash
# Programs killed while they save the simulated PC's state leave no
# temporary files that pile up: after KILLS (default 1000) kills of kxsim and
# of a program saving the card, at random moments, one more change leaves
# only the state file and its lock in the folder, and the state file whole.
set -u
build=${1:?usage: sim_temp_files.sh BUILD_DIR}
kills=${KILLS:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KX_SIM_FILE=$work/state/sim
fail=0
"$build/kxsim" reset >/dev/null

for i in $(seq 1 "$kills"); do
  if [ $((i % 2)) = 0 ]; then
    "$build/kxsim" joystick a $((i % 133 + 1)) 7 >/dev/null 2>&1 &
  else
    "$build/sim_card_saver" 0x0003 &
  fi
  pid=$!
  # 0 to 9.9 ms in: during start-up, reading, writing, renaming.
  sleep "0.00$((RANDOM % 10))$((RANDOM % 10))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done
before=$(find "$work/state" -name '.sim.*' | wc -l)
"$build/kxsim" level 2 >/dev/null
left=$(find "$work/state" -mindepth 1 ! -name sim ! -name sim.lock | wc -l)
echo "sim_temp_files: $kills kills, $before temporary files before the next save, $left after it"
[ "$left" = 0 ] || { echo "FAIL: temporary files left, for instance:"; ls -A "$work/state" | head -n 5; fail=1; }
"$build/kxsim" show >/dev/null 2>"$work/err"
[ -s "$work/err" ] && { echo "FAIL: the state file is damaged:"; cat "$work/err"; fail=1; }
[ "$fail" = 0 ] && echo "sim_temp_files: all checks passed"
exit "$fail"
