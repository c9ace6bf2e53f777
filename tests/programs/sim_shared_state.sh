#!/usr/bin/env bash
# kxsim and a running program share the simulated PC's state file: neither may
# lose the other's changes. kxvalue writes the card over and over while kxsim
# moves joystick A; at the end the card holds kxvalue's level and the stick is
# where kxsim put it last.
set -u
source "$(dirname "$0")/../support/lib.sh"
export KX_SIM_FILE="$work/state/sim" KX_DRIVE_C="$work/c" KX_HARDWARE=sim
mkdir -p "$KX_DRIVE_C"
printf ':' >"$KX_DRIVE_C/KX_DATA"  # level 10
"$build/kxsim" reset >/dev/null

timeout -k 5 60 bash -c 'for _ in $(seq 1 150); do "$0"; done' "$build/kxvalue" &
writer=$!
# Readings 1 to 133, then from 1 again: the last change puts it at 17.
for i in $(seq 1 150); do "$build/kxsim" joystick a $(((i - 1) % 133 + 1)) $(((i - 1) % 133 + 1)) >/dev/null; done
ended "$writer" "kxvalue's 150 runs beside kxsim's changes"

state=$("$build/kxsim" show)
grep -qx 'level 10' <<<"$state" || fail "the card's level was lost"
grep -qx 'last_write 0x000e' <<<"$state" || fail "kxvalue's write was lost"
grep -qx 'joystick_a 17 17' <<<"$state" || fail "kxsim's last change was lost"
[ "$failures" = 0 ] || printf '%s\n' "$state"
finish
