#!/usr/bin/env bash
# A save puts the new file on the disk before it takes the old one's name:
# the system calls of a save of C:\KX_DATA and of the simulated PC's state
# file, under strace. A crash between an unsynced new file's rename and its
# write-back would leave an empty file in the old one's place.
set -u
source "$(dirname "$0")/../support/lib.sh"
command -v strace >/dev/null || skip "no strace (Debian: strace)"
strace -o /dev/null true 2>/dev/null || skip "strace cannot trace here"
# Whether the new file that the rename puts at NAME was synced after its
# last write: reads a trace and prints synced, unsynced or no rename.
sync_before_rename() {  # NAME TRACE
  awk -v name="$1" '
    /O_TMPFILE/ || /kx-new", .*O_CREAT/ { if (match($0, /= [0-9]+$/)) { fd = substr($0, RSTART + 2); synced = 0 } }
    fd != "" && index($0, "write(" fd ",") == 1 { synced = 0 }
    fd != "" && index($0, "fsync(" fd ")") == 1 { synced = 1 }
    /^renameat2?\(/ && index($0, "\"" name "\"") { print(synced ? "synced" : "unsynced"); done = 1; exit }
    END { if (!done) print "no rename" }' "$2"
}
calls=openat,openat2,write,fsync,fdatasync,linkat,renameat,renameat2
mkdir -p "$work/c"
printf '5\014NJ' >"$work/c/KX_DATA"
# what # the save, run under strace # the name it renames over
while IFS='#' read -r what command name; do
  eval "timeout -k 1 20 strace -qq -e trace=$calls -o '$work/trace' $command" >/dev/null 2>&1
  got=$(sync_before_rename "$name" "$work/trace")
  [ "$got" = synced ] || fail "$what: the new file is $got before its rename"
done <<EOF_TABLE
the settings file#"$build/kx_settings_writer" "$work/c" 3 8#KX_DATA
the state file, made#env KX_SIM_FILE="$work/state/sim" "$build/kxsim" reset#sim
the state file, changed#env KX_SIM_FILE="$work/state/sim" "$build/kxsim" level 4#sim
EOF_TABLE
finish
