#!/usr/bin/env bash
# A KX_SIM_FILE that holds something other than a regular file (a copy of
# /dev/full, a FIFO, a folder, a symbolic link, to a regular file or to
# nothing) is refused by kxsim, kxvalue and cardsetup in one line on standard
# error with a non-zero exit, before anything is written: the thing stays as
# it was, no lock file appears beside it, a link's target keeps its text.
set -u
build=${1:?usage: sim_state_paths.sh BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KX_HARDWARE=sim KX_DRIVE_C=$work/c
fail=0

printf 'precious\n' >"$work/target"
mknod "$work/full" c 1 7
mkfifo "$work/fifo"
mkdir "$work/folder"
ln -s "$work/target" "$work/link"
ln -s "$work/nowhere" "$work/dangling"

for name in full fifo folder link dangling; do
  path=$work/$name
  before=$(stat -c '%i %F' "$path")
  for cmd in "kxsim level 3" "kxsim show" "kxvalue" "cardsetup"; do
    # shellcheck disable=SC2086
    KX_SIM_FILE=$path timeout 10 "$build"/$cmd </dev/null >"$work/out" 2>"$work/err"
    status=$?
    what="$cmd on a $name"
    if [ "$status" = 0 ] || [ "$status" = 124 ]; then
      echo "FAIL: $what: exit status $status"
      fail=1
    fi
    if [ "$(wc -l <"$work/err")" != 1 ] || ! grep -q 'not a regular file' "$work/err"; then
      echo "FAIL: $what: expected one line saying it is not a regular file, got:"
      cat "$work/err"
      fail=1
    fi
    [ "$(stat -c '%i %F' "$path")" = "$before" ] || { echo "FAIL: $what: it was replaced"; fail=1; }
    [ -e "$path.lock" ] && { echo "FAIL: $what: a lock file was made beside it"; rm -f "$path.lock"; fail=1; }
  done
done
[ "$(cat "$work/target")" = precious ] || { echo "FAIL: a link's target was written"; fail=1; }
[ -e "$work/nowhere" ] && { echo "FAIL: a dangling link's target was created"; fail=1; }
[ -e "$KX_DRIVE_C" ] && { echo "FAIL: drive C was created before the refusal"; fail=1; }
leftovers=$(find "$work" -name '.*' | wc -l)
[ "$leftovers" = 0 ] || { echo "FAIL: temporary files left:"; find "$work" -name '.*'; fail=1; }

# A state file reached through a folder that is a link is fine.
mkdir "$work/real"
ln -s "$work/real" "$work/via"
KX_SIM_FILE=$work/via/sim "$build/kxsim" level 4 >/dev/null 2>"$work/err" ||
  { echo "FAIL: a state file in a linked folder is refused:"; cat "$work/err"; fail=1; }
grep -qx 'level 4' "$work/real/sim" 2>/dev/null || { echo "FAIL: the state file in a linked folder was not written"; fail=1; }

[ "$fail" = 0 ] && echo "sim_state_paths: all checks passed"
exit "$fail"
