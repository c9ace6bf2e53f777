#!/usr/bin/env bash
# kxsim's game controller commands: a stick that follows a controller, how
# `kxsim show` prints it, bad arguments, and the list of controllers.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
kxsim=$build/kxsim
export KX_SIM_FILE=$work/sim

"$kxsim" gamepads >"$work/list" 2>"$work/err"
status=$?
if grep -q 'no game controller support' "$work/err"; then
  # A build without SDL2: says so, and a gamepad stick can still be set.
  [ "$status" = 1 ] || fail "kxsim gamepads without support exited $status, expected 1"
  supported=0
else
  supported=1
  [ "$status" = 0 ] || { fail "kxsim gamepads exited $status"; cat "$work/err"; }
  grep -qvxE 'no game controllers|[0-9]+ .+' "$work/list" &&
    { fail "kxsim gamepads printed"; cat "$work/list"; }
fi

while IFS='|' read -r args expected; do
  # shellcheck disable=SC2086
  "$kxsim" $args >"$work/out" 2>"$work/err"
  got=$?
  line=$(grep '^joystick_' "$work/out" | tr '\n' ',')
  if [ "$got" != 0 ] || [ "$line" != "$expected" ]; then
    fail "kxsim $args exited $got and showed $line, expected $expected"
  fi
done <<'CHANGES'
joystick a gamepad|joystick_a gamepad 1 left,joystick_b none,
joystick b gamepad 2|joystick_a gamepad 1 left,joystick_b gamepad 2 left,
joystick a gamepad right|joystick_a gamepad 1 right,joystick_b gamepad 2 left,
joystick b gamepad 99 right|joystick_a gamepad 1 right,joystick_b gamepad 99 right,
joystick a gamepad 3 left|joystick_a gamepad 3 left,joystick_b gamepad 99 right,
joystick a 40 40|joystick_a 40 40,joystick_b gamepad 99 right,
CHANGES
# kxsim show marks a stick whose controller is not there.
shown=$("$kxsim" show | sed -n 5p)
if [ "$supported" = 0 ] || grep -qx 'no game controllers' "$work/list"; then
  expected_show="joystick_b gamepad 99 right (not plugged in)"
  [ "$supported" = 0 ] && expected_show="joystick_b gamepad 99 right (controllers cannot be read)"
else
  expected_show="joystick_b gamepad 99 right"
fi
[ "$shown" = "$expected_show" ] || fail "kxsim show printed '$shown' for the gamepad stick, expected '$expected_show'"

# No such controller now: a note on standard error, the change is made all the same.
if [ "$supported" = 0 ] || grep -qx 'no game controllers' "$work/list"; then
  "$kxsim" joystick a gamepad 7 >/dev/null 2>"$work/err"
  grep -q '^kxsim: note: ' "$work/err" || fail "no note for a controller that is not there"
fi

while read -r args; do
  # shellcheck disable=SC2086
  "$kxsim" $args >/dev/null 2>"$work/err"
  got=$?
  if [ "$got" != 2 ] || ! grep -q '^usage: kxsim' "$work/err"; then
    fail "'kxsim $args' exited $got, expected 2 with the usage line"
  fi
done <<'BAD'
joystick a gamepad 0
joystick a gamepad 100
joystick a gamepad left 1
joystick a gamepad 1 left extra
joystick a gamepad up
joystick c gamepad
joystick a gamepads
gamepads 1
gamepad
BAD
[ "$("$kxsim" show | sed -n 4p | sed 's/ (.*)$//')" = "joystick_a gamepad 7 left" ] ||
  fail "bad arguments changed the state"

if [ "$supported" = 1 ]; then
  # SDL2 is opened when a gamepad stick is used, not linked: the programs
  # start without it and its desktop libraries.
  for program in cardsetup kxvalue kxsim; do
    ldd "$build/$program" | grep -iE 'sdl|x11|wayland|pulse|asound' &&
      fail "$program is linked with the libraries above"
  done
  # A machine whose SDL2 cannot be loaded (here a damaged library found
  # first): the sticks read as absent, and kxsim says why.
  mkdir "$work/lib"
  : >"$work/lib/libSDL2-2.0.so.0"
  export LD_LIBRARY_PATH=$work/lib
  "$kxsim" gamepads >/dev/null 2>"$work/err"
  status=$?
  { [ "$status" = 1 ] && grep -q 'SDL2 library cannot be loaded' "$work/err"; } ||
    fail "kxsim gamepads without SDL2 exited $status: $(cat "$work/err")"
  "$kxsim" joystick a gamepad 1 >/dev/null 2>"$work/err"
  { [ "$(wc -l <"$work/err")" = 1 ] && grep -q '^kxsim: note: the SDL2 library cannot be loaded' "$work/err"; } ||
    fail "kxsim joystick a gamepad without SDL2 noted: $(cat "$work/err")"
  [ "$("$kxsim" show | sed -n 4p)" = "joystick_a gamepad 1 left (controllers cannot be read)" ] ||
    fail "kxsim show without SDL2 printed $("$kxsim" show | sed -n 4p)"
  unset LD_LIBRARY_PATH
fi

# Controllers' devices that the user may not open (not at the machine's seat,
# not in the input group): SDL sees none, and kxsim gamepads says why. As root,
# in a mount namespace of its own with a /dev of three devices, kxsim runs as
# nobody.
if [ "$supported" = 0 ]; then
  skip_part "the devices that cannot be opened (this build has no game controller support)"
elif [ "$(id -u)" != 0 ] || ! unshare -m true 2>/dev/null || ! as_nobody true 2>/dev/null; then
  skip_part "the devices that cannot be opened (needs root with unshare -m and setpriv)"
else
  scratch_for_others kxsim
  bounded 20 "kxsim gamepads with closed devices" unshare -m sh -c '
    mount -t tmpfs -o mode=755 kxdev /dev && mknod -m 666 /dev/null c 1 3 && mkdir /dev/input &&
    mknod -m 660 /dev/input/event0 c 13 64 && mknod -m 660 /dev/input/event1 c 13 65 &&
    mknod -m 660 /dev/input/js0 c 13 0 && chgrp root /dev/input/* &&
    KX_SIM_FILE=$1/closed.sim exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$2/kxsim" gamepads' \
    sh "$work" "$bin" >"$work/out" 2>"$work/err"
  status=$?
  want="kxsim: 3 input devices in /dev/input could not be opened (event0: Permission denied, event1: Permission \
denied, js0: Permission denied), so a game controller among them is not seen: at the machine's own seat they are \
the user's; elsewhere the user may need to be in the input group"
  [ "$status" = 0 ] && [ "$(cat "$work/out")" = "no game controllers" ] && [ "$(cat "$work/err")" = "$want" ] ||
    fail "kxsim gamepads with closed devices exited $status, printed '$(cat "$work/out")' and said '$(cat "$work/err")'"
fi

finish
