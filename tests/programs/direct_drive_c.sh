#!/usr/bin/env bash
# Where each kind of run keeps C:\KX_DATA: with KX_HARDWARE=direct (the
# machine's own card) drive C is the machine's folder, /var/lib/kx/drive_c,
# which the boot unit reads, whoever runs it and whatever HOME and
# XDG_DATA_HOME say, and a run as root makes it (and /var/lib/kx) when
# missing; KX_DRIVE_C still names another; the simulated PC keeps the user's
# folder. A user with CAP_SYS_RAWIO who cannot make the machine's folder is
# told so in one line. Seen through kxvalue --verbose with no saved level,
# which reaches no port: the port grant is stood in for (a preloaded
# ioperm), and /var/lib is a scratch folder in a mount namespace of the
# test's own, so that nothing of this machine's is touched.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
[ "$(id -u)" = 0 ] || skip "a mount namespace over /var/lib needs root"
varlib=$work/varlib
mkdir -p "$varlib"
why=$(unshare -m sh -c "mount --bind '$varlib' /var/lib" 2>&1) ||
  skip "no mount namespace here (unshare -m: ${why:-failed})"
scratch_for_others kxvalue libkx_ioperm_granted.so
varlib=$work/varlib
mkdir -p -m 755 "$varlib"
grant=$bin/libkx_ioperm_granted.so
export HOME=$work/home XDG_DATA_HOME=$work/xdg XDG_STATE_HOME= KX_SIM_FILE=$work/sim
unset KX_DRIVE_C
mkdir -p "$HOME"

# kxvalue --verbose, as WHO (root, or rawio: nobody with CAP_SYS_RAWIO), in
# the namespace, with the variables given; sets status, out and err.
in_namespace() {
  local who=$1
  shift
  local as=()
  [ "$who" = rawio ] && as=("${nobody[@]}" --inh-caps=+sys_rawio --ambient-caps=+sys_rawio)
  bounded 20 "kxvalue as $who" unshare -m sh -c 'mount --bind "$0" /var/lib && exec "$@"' "$varlib" \
    env "$@" LD_PRELOAD="$grant" ASAN_OPTIONS=verify_asan_link_order=0 "${as[@]}" "$bin/kxvalue" --verbose \
    </dev/null >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
on_failure() { echo "  status $status, stdout '$out', stderr '$err'"; }

machine=/var/lib/kx/drive_c
left="the card is left as it is"
cannot_make="kxvalue: drive C, $machine: cannot make the folder /var/lib/kx: Permission denied; nothing can be read or saved there (a run as root makes the machine's folder; KX_DRIVE_C names another)"

# A user with the capability, where the machine's folder is not there yet.
in_namespace rawio KX_HARDWARE=direct
check "a user with CAP_SYS_RAWIO: status 0" [ "$status" = 0 ]
check "a user with CAP_SYS_RAWIO: the machine's folder is named" [ "$out" = "no C:\\KX_DATA in $machine; $left" ]
check "a user with CAP_SYS_RAWIO: one line says it cannot be made" [ "$err" = "$cannot_make" ]
check "a user with CAP_SYS_RAWIO: nothing is made" [ -z "$(ls -A "$varlib")" ]

# Root makes it, /var/lib/kx on the way.
in_namespace root KX_HARDWARE=direct
check "root: status 0" [ "$status" = 0 ]
check "root: the machine's folder is drive C" [ "$out" = "no C:\\KX_DATA in $machine; $left" ]
check "root: nothing on stderr" [ -z "$err" ]
check "root: the folder is made" [ -d "$varlib/kx/drive_c" ]
check "root: nothing in the user's folders" [ ! -e "$XDG_DATA_HOME" -a ! -e "$HOME/.local" ]

# A file there is the one read; KX_DRIVE_C and the simulated PC go elsewhere.
: >"$varlib/kx/drive_c/KX_DATA"
in_namespace root KX_HARDWARE=direct
check "root: KX_DATA of the machine's folder is read" [ "$out" = "no level in $machine/KX_DATA; $left" ]
in_namespace rawio KX_HARDWARE=direct
check "a user with CAP_SYS_RAWIO: the same file is read" [ "$out" = "no level in $machine/KX_DATA; $left" ]
check "a user with CAP_SYS_RAWIO: nothing on stderr" [ -z "$err" ]
mkdir -p "$work/mine"
in_namespace root KX_HARDWARE=direct KX_DRIVE_C="$work/mine"
check "KX_DRIVE_C names drive C for the machine's card too" [ "$out" = "no C:\\KX_DATA in $work/mine; $left" ]
in_namespace root KX_HARDWARE=sim
check "the simulated PC keeps the user's folder" [ "$out" = "no C:\\KX_DATA in $XDG_DATA_HOME/kx/drive_c; $left" ]
finish
