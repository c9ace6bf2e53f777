#!/usr/bin/env bash
# A save of C:\KX_DATA that fails while the card has changed: the screens go
# on as they do, the program ends normally (status 0), and after the end,
# with the terminal given back, one line on standard error says what could
# not be saved, where and why; the file keeps its old bytes. In tmux: the
# speed screen, three + and Enter, then Escape.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
use_tmux
mounted=""
held_pid=""
at_exit '[ -n "$held_pid" ] && kill -KILL "$held_pid" 2>/dev/null'
at_exit '[ -n "$mounted" ] && umount "$mounted" 2>/dev/null'
appended=""
at_exit '[ -n "$appended" ] && chattr -a "$appended" 2>/dev/null'

on_failure() {
  echo "--- screen:"
  t capture-pane -p -t kx || true
  echo "--- standard error:"
  cat "$run/err" 2>/dev/null || true
}

# As root, the user nobody holds the temporary name in the run's folder: the
# work moves where nobody can reach it when the build folder is closed.
[ "$(id -u)" = 0 ] && scratch_for_others
t new-session -d -s kx -x 80 -y 25 "$(pane_shell 300)"
t set-option -t kx status off >/dev/null

# One run in the drive C folder $run/c, whose KX_DATA holds 2 bytes (level 5);
# the card is at level 5, so that only the speed screen's save is made.
# WHY: the reason expected in the line.
run_case() {
  local name=$1 why=$2
  export KX_SIM_FILE=$run/sim
  timeout -k 1 10 "$build/kxsim" level 5 >/dev/null
  t send-keys -t kx "clear; cd $build/messages/en; (KX_DRIVE_C=$run/c KX_SIM_FILE=$run/sim PATH=$root/tools/bin:\$PATH timeout --foreground -k 1 30 $build/cardsetup 2>$run/err); echo STATUS=\$?" Enter
  wait_for 5 pane_shows kx "Adapter status" || { fail "$name: no status screen"; return; }
  t send-keys -t kx Escape
  wait_for 5 pane_shows kx "Esc to leave" || fail "$name: no main menu"
  t send-keys -t kx Down Down Enter
  wait_for 5 pane_shows kx "Speed level chosen" || fail "$name: no speed screen"
  t send-keys -t kx + + + Enter
  wait_for 5 pane_shows kx "Esc to leave" || fail "$name: no main menu after saving"
  t send-keys -t kx Escape
  wait_for 5 pane_shows kx "STATUS=" || { fail "$name: did not end"; return; }
  pane_shows kx "STATUS=0" || fail "$name: not status 0"
  local want="cardsetup: C:\\KX_DATA could not be saved in $run/c/KX_DATA: $why; the file stays as it was"
  [ "$(cat "$run/err")" = "$want" ] || fail "$name: standard error holds \"$(cat "$run/err")\", expected \"$want\""
  [ "$(od -An -tx1 "$run/c/KX_DATA" | tr -d ' \n')" = 350c ] || fail "$name: KX_DATA changed"
  timeout -k 1 10 "$build/kxsim" show | grep -qx "level 5" && fail "$name: the card's level did not change"
}

new_run() {
  run=$work/$1
  mkdir -p "$run/c"
  printf '5\014' >"$run/c/KX_DATA"
}

# Another user's program, stopped, holds the temporary name (root acts as
# the folder's owner, nobody); an ordinary user's test holds it itself.
stopped() { [ "$(cut -d' ' -f3 "/proc/$held_pid/stat" 2>/dev/null)" = T ]; }
new_run held
owner=""
if [ "$(id -u)" = 0 ]; then
  chmod 755 "$work"
  chown nobody:nogroup "$run/c" "$run/c/KX_DATA"
  owner="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
if [ -n "$owner" ] && ! $owner test -w "$run/c"; then
  fail "the user nobody cannot write $run/c"
else
  $owner bash -c 'exec 9<>"$1" && flock -x 9 && kill -STOP $$' holder "$run/c/.KX_DATA.kx-new" &
  held_pid=$!
  wait_for 5 stopped || fail "the holder of the temporary name did not stop"
  run_case "the temporary name held by a stopped program" \
    "its temporary file .KX_DATA.kx-new stays in use by another program"
  kill -KILL "$held_pid" 2>/dev/null
  wait "$held_pid" 2>/dev/null
  held_pid=""
fi

# A full disk: neither a new copy nor, the size being another, a rewrite in
# place fits.
new_run full
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=64k,mode=755 kxfull "$run/c" 2>/dev/null; then
  mounted=$run/c
  printf '5\014' >"$run/c/KX_DATA"
  dd if=/dev/zero of="$run/c/filler" bs=4k 2>/dev/null
  run_case "a full disk" "No space left on device"
  umount "$run/c"
  mounted=""
else
  skip_part "a full disk (cannot mount a small file system here)"
fi

# A drive C that cannot be made: the screens come up, and after the end one
# line says so and why. cardsetup goes on as without a settings file; kxvalue
# has nothing to do where the folder could not be made (status 0), and fails
# where it is there but cannot be opened (status 1).
# name | KX_DRIVE_C | the reason in the line | kxvalue's status
new_run no_drive
touch "$run/file"
while IFS='|' read -r name drive why kxvalue_status; do
  export KX_SIM_FILE=$run/sim
  t send-keys -t kx "clear; cd $build/messages/en; (KX_DRIVE_C=$drive PATH=$root/tools/bin:\$PATH timeout --foreground -k 1 30 $build/cardsetup 2>$run/err); echo STATUS=\$?" Enter
  wait_for 5 pane_shows kx "Adapter status" || { fail "$name: no status screen"; continue; }
  t send-keys -t kx Escape
  wait_for 5 pane_shows kx "Esc to leave" || fail "$name: no main menu"
  t send-keys -t kx Escape
  wait_for 5 pane_shows kx "STATUS=" || { fail "$name: did not end"; continue; }
  pane_shows kx "STATUS=0" || fail "$name: not status 0"
  want="drive C, $drive: $why; nothing can be read or saved there"
  [ "$(cat "$run/err")" = "cardsetup: $want" ] ||
    fail "$name: cardsetup said \"$(cat "$run/err")\", expected \"cardsetup: $want\""
  KX_DRIVE_C=$drive bounded 10 "$name: kxvalue" "$build/kxvalue" </dev/null 2>"$run/err"
  status=$?
  [ "$status" = "$kxvalue_status" ] || fail "$name: kxvalue ended with status $status, expected $kxvalue_status"
  # Its first line; one that cannot open drive C tells of the settings
  # file too.
  [ "$(head -n 1 "$run/err")" = "kxvalue: $want" ] ||
    fail "$name: kxvalue said \"$(cat "$run/err")\", expected \"kxvalue: $want\""
done < <(
  echo "a file on the way|$run/file/c|cannot open the folder $run/file: Not a directory|1"
  # Root may make it.
  [ "$(id -u)" != 0 ] && [ ! -e /var/nope ] &&
    echo "a folder the user may not change|/var/nope/c|cannot make the folder /var/nope: Permission denied|0"
)

# An append-only folder (chattr +a) that holds a temporary file left over by
# a killed writer: nothing in it can be removed or replaced.
new_run append-only
printf 'left' >"$run/c/.KX_DATA.kx-new"
if [ "$(id -u)" = 0 ] && chattr +a "$run/c" 2>/dev/null; then
  appended=$run/c
  run_case "an append-only folder" \
    "Operation not permitted (the folder is append-only: names can be added to it, not removed or replaced)"
  chattr -a "$run/c"
  appended=""
else
  skip_part "an append-only folder (chattr +a needs root and a file system that has it)"
fi

finish
