#!/usr/bin/env bash
# No kxsim change is lost while running programs save the card's register,
# on this machine's usual file system and on one with one-second file times
# and quickly reused inode numbers (ext2 with 128-byte inodes, made here in
# an image and mounted through a loop device when the test may; else that
# part is skipped with the reason, and the test ends as skipped).
#
# A round: two programs save the card over and over (sim_card_saver), and
# kxsim moves joystick A 200 times in quick succession (5 ms apart). A change
# is lost when, a moment later and before the next change, the file holds
# another position. ROUNDS (default 1) rounds per file system.
set -u
source "$(dirname "$0")/../support/lib.sh"
kxsim=$build/kxsim
saver=$build/sim_card_saver
rounds=${ROUNDS:-1}
changes=200
mounted=
savers=()
stop() {
  for p in "${savers[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  [ -n "$mounted" ] && umount "$mounted"
}
at_exit stop

stick_a() {  # the position of joystick A in the state file
  local key rest
  while read -r key rest; do
    [ "$key" = joystick_a ] && { echo "$rest"; return; }
  done <"$KX_SIM_FILE"
}

# Change i's readings X Y, different for every change and within 1 to 133.
position() { echo "$((($1 - 1) % 133 + 1)) $((($1 - 1) / 133 + 1))"; }

one_round() {  # folder; the count of lost changes in lost
  export KX_SIM_FILE=$1/sim
  "$kxsim" reset >/dev/null
  savers=()
  timeout -k 5 120 "$saver" 0x0002 & savers+=($!)
  timeout -k 5 120 "$saver" 0x0005 & savers+=($!)
  # Both programs are running once the card has been written.
  for _ in $(seq 1 500); do
    grep -q '^last_write 0x' "$KX_SIM_FILE" 2>/dev/null && break
    sleep 0.01
  done
  local i
  lost=0
  for i in $(seq 1 "$changes"); do
    "$kxsim" joystick a $(position "$i") >/dev/null
    sleep 0.005
    [ "$(stick_a)" = "$(position "$i")" ] || lost=$((lost + 1))
  done
  kill "${savers[@]}"
  wait "${savers[@]}" 2>/dev/null
  savers=()
  [ "$(stick_a)" = "$(position "$changes")" ] || lost=$((lost + 1))
  grep -q '^last_write 0x000[25]$' "$KX_SIM_FILE" || fail "the programs' card writes were lost"
}

run_rounds() {  # name, folder
  local r
  for r in $(seq 1 "$rounds"); do
    one_round "$2"
    echo "$1: round $r: $lost of $changes changes lost"
    [ "$lost" = 0 ] || fail "$1: round $r: changes lost"
  done
}

run_rounds "usual file system ($(df --output=fstype "$work" | tail -n 1))" "$work"

# The file system with one-second times.
not_run=
if [ "$(id -u)" != 0 ]; then
  not_run="not root, cannot mount"
elif ! command -v mkfs.ext2 >/dev/null; then
  not_run="mkfs.ext2 (e2fsprogs) is not installed"
else
  truncate -s 16M "$work/ext2.img"
  mkdir "$work/ext2"
  if ! mkfs.ext2 -q -F -I 128 "$work/ext2.img" >/dev/null 2>&1; then
    not_run="mkfs.ext2 failed"
  elif ! mount -o loop "$work/ext2.img" "$work/ext2" 2>"$work/mount.err"; then
    not_run="cannot loop-mount an ext2 image: $(head -n 1 "$work/mount.err")"
  else
    mounted=$work/ext2
    touch "$mounted/probe"
    case $(stat -c %y "$mounted/probe") in
      *.000000000*) ;;
      *) echo "note: the ext2 image has finer than one-second file times" ;;
    esac
  fi
fi
if [ -n "$not_run" ]; then
  skip_part "ext2 with one-second file times: $not_run"
else
  run_rounds "ext2, one-second file times" "$mounted"
fi

finish
