#!/usr/bin/env bash
# A KX_SIM_FILE that holds something other than a regular file (a copy of
# /dev/full, a FIFO, a socket, a folder, a symbolic link, to a regular file or
# to nothing) is refused by kxsim, kxvalue and cardsetup in one line on
# standard error with a non-zero exit, before anything is written: the thing
# stays as it was, no lock file appears beside it, a link's target keeps its
# text. Only root may make the device node; the FIFO and the socket stand for
# it otherwise.
set -u
source "$(dirname "$0")/../support/lib.sh"
export KX_HARDWARE=sim KX_DRIVE_C=$work/c

printf 'precious\n' >"$work/target"
kinds=(fifo socket folder link dangling)
if mknod "$work/full" c 1 7 2>"$work/err"; then
  kinds+=(full)
else
  skip_part "a device node: mknod: $(sed "s/.*: //" "$work/err") (root may make one)"
fi
mkfifo "$work/fifo"
# perl-base is in every Debian system; bound through the folder, since a
# long path does not fit a socket's address.
(cd "$work" && perl -MIO::Socket::UNIX -e 'IO::Socket::UNIX->new(Local => "socket", Listen => 1) or die "$!\n"') ||
  fail "cannot make a socket"
mkdir "$work/folder"
ln -s "$work/target" "$work/link"
ln -s "$work/nowhere" "$work/dangling"

for name in "${kinds[@]}"; do
  path=$work/$name
  before=$(stat -c '%i %F' "$path")
  for cmd in "kxsim level 3" "kxsim show" "kxvalue" "cardsetup"; do
    # shellcheck disable=SC2086
    what="$cmd on a $name"
    KX_SIM_FILE=$path bounded 10 "$what" "$build"/$cmd </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 0 ] && fail "$what: exit status 0"
    if [ "$(wc -l <"$work/err")" != 1 ] || ! grep -q 'not a regular file' "$work/err"; then
      fail "$what: expected one line saying it is not a regular file, got:"
      cat "$work/err"
    fi
    [ "$(stat -c '%i %F' "$path")" = "$before" ] || fail "$what: it was replaced"
    [ -e "$path.lock" ] && { fail "$what: a lock file was made beside it"; rm -f "$path.lock"; }
  done
done
[ "$(cat "$work/target")" = precious ] || fail "a link's target was written"
[ -e "$work/nowhere" ] && fail "a dangling link's target was created"
[ -e "$KX_DRIVE_C" ] && fail "drive C was created before the refusal"
leftovers=$(find "$work" -name '.*' | wc -l)
[ "$leftovers" = 0 ] || { fail "temporary files left:"; find "$work" -name '.*'; }

# A state file reached through a folder that is a link is fine.
mkdir "$work/real"
ln -s "$work/real" "$work/via"
KX_SIM_FILE=$work/via/sim "$build/kxsim" level 4 >/dev/null 2>"$work/err" ||
  { fail "a state file in a linked folder is refused:"; cat "$work/err"; }
grep -qx 'level 4' "$work/real/sim" 2>/dev/null || fail "the state file in a linked folder was not written"

finish
