#!/usr/bin/env bash
# Programs killed while they save the simulated PC's state leave no
# temporary files that pile up: after KILLS (default 1000) kills of kxsim and
# of a program saving the card, at random moments, one more change leaves
# only the state file and its lock in the folder, and the state file whole.
set -u
source "$(dirname "$0")/../support/lib.sh"
kills=${KILLS:-1000}
export KX_SIM_FILE=$work/state/sim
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
[ "$left" = 0 ] || { fail "temporary files left, for instance:"; ls -A "$work/state" | head -n 5; }
"$build/kxsim" show >/dev/null 2>"$work/err"
[ -s "$work/err" ] && { fail "the state file is damaged:"; cat "$work/err"; }
finish
