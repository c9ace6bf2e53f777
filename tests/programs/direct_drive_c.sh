#!/usr/bin/env bash
# Where each kind of run keeps C:\KX_DATA: with KX_HARDWARE=direct (the
# machine's own card) drive C is the machine's folder, /var/lib/kx/drive_c,
# which the boot unit reads, whoever runs the programs and whatever HOME and
# XDG_DATA_HOME say, and a run as root makes it (and /var/lib/kx) when
# missing; KX_DRIVE_C still names another; the simulated PC keeps the user's
# folder. A user with CAP_SYS_RAWIO who cannot make the machine's folder is
# told so in one line. So a level that root saves with cardsetup is the one
# that kxvalue sets, as the boot unit runs it, with the card present or not.
# The machine's ports are stood in for (a preloaded ioperm and a card at
# 0x200, tests/drivers/ioperm_granted.cpp), and /var/lib is a scratch folder
# in a mount namespace of the test's own, so that nothing of this machine's
# is touched.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
[ "$(id -u)" = 0 ] || skip "a mount namespace over /var/lib needs root"
varlib=$work/varlib
mkdir -p "$varlib"
why=$(unshare -m sh -c "mount --bind '$varlib' /var/lib" 2>&1) ||
  skip "no mount namespace here (unshare -m: ${why:-failed})"
scratch_for_others kxvalue cardsetup libkx_ioperm_granted.so
varlib=$work/varlib
mkdir -p -m 755 "$varlib"
grant=$bin/libkx_ioperm_granted.so
export HOME=$work/home XDG_DATA_HOME=$work/xdg XDG_STATE_HOME= KX_SIM_FILE=$work/sim
unset KX_DRIVE_C
mkdir -p "$HOME"

# PROGRAM ARGS... as WHO (root, or rawio: nobody with CAP_SYS_RAWIO), in the
# namespace, with the variables of the array vars; sets status, out and err.
# The card holds level 5; its writes go to $work/writes.
vars=()
in_namespace() {
  local who=$1
  shift
  local as=()
  [ "$who" = rawio ] && as=("${nobody[@]}" --inh-caps=+sys_rawio --ambient-caps=+sys_rawio)
  rm -f "$work/writes"
  bounded 20 "$* as $who" unshare -m sh -c 'mount --bind "$0" /var/lib && exec "$@"' "$varlib" \
    env "${vars[@]}" LD_PRELOAD="$grant" ASAN_OPTIONS=verify_asan_link_order=0 KX_TEST_CARD_LEVEL="${card:-5}" \
    KX_TEST_CARD_WRITES="$work/writes" "${as[@]}" "$bin/$1" "${@:2}" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
last_write() { tail -n 1 "$work/writes" 2>/dev/null; }
on_failure() { echo "  status $status, stdout '$out', stderr '$err', writes $(paste -sd ' ' "$work/writes" 2>/dev/null)"; }

machine=/var/lib/kx/drive_c
left="the card is left as it is"
cannot_make="kxvalue: drive C, $machine: cannot make the folder /var/lib/kx: Permission denied; nothing can be read or saved there (a run as root makes the machine's folder; KX_DRIVE_C names another)"

# A user with the capability, where the machine's folder is not there yet.
vars=(KX_HARDWARE=direct)
in_namespace rawio kxvalue --verbose
check "a user with CAP_SYS_RAWIO: status 0" [ "$status" = 0 ]
check "a user with CAP_SYS_RAWIO: the machine's folder is named" [ "$out" = "no C:\\KX_DATA in $machine; $left" ]
check "a user with CAP_SYS_RAWIO: one line says it cannot be made" [ "$err" = "$cannot_make" ]
check "a user with CAP_SYS_RAWIO: nothing is made" [ -z "$(ls -A "$varlib")" ]

# Root makes it, /var/lib/kx on the way.
in_namespace root kxvalue --verbose
check "root: status 0" [ "$status" = 0 ]
check "root: the machine's folder is drive C" [ "$out" = "no C:\\KX_DATA in $machine; $left" ]
check "root: nothing on stderr" [ -z "$err" ]
check "root: the folder is made" [ -d "$varlib/kx/drive_c" ]
check "root: nothing in the user's folders" [ ! -e "$XDG_DATA_HOME" -a ! -e "$HOME/.local" ]
check "root: the card is not written without a saved level" [ ! -e "$work/writes" ]

# A file there is the one read by both programs, for both users.
: >"$varlib/kx/drive_c/KX_DATA"
in_namespace root kxvalue --verbose
check "root: KX_DATA of the machine's folder is read" [ "$out" = "no level in $machine/KX_DATA; $left" ]
in_namespace rawio kxvalue --verbose
check "a user with CAP_SYS_RAWIO: the same file is read" [ "$out" = "no level in $machine/KX_DATA; $left" ]
check "a user with CAP_SYS_RAWIO: nothing on stderr" [ -z "$err" ]

# Root's cardsetup saves there, and kxvalue sets that level (9: code 8,
# written as 8 XOR 7), with the card present or absent, since it does not
# read the card.
in_namespace root cardsetup --level 9
check "root's cardsetup --level 9: status 0" [ "$status" = 0 ]
check "root's cardsetup --level 9: set on the card" [ "$(last_write)" = 0x000f ]
check "root's cardsetup --level 9: saved in the machine's folder" \
  [ "$(od -An -tu1 "$varlib/kx/drive_c/KX_DATA" | tr -s ' ')" = " 57 12 78 74" ]
in_namespace rawio cardsetup --show
check "a user's cardsetup --show: the machine's file" [ "$(paste -sd '|' "$work/out")" = "level 9|hotkey 1|card 5" ]
for card in 5 absent; do
  in_namespace root kxvalue --verbose
  check "kxvalue, card $card: status 0" [ "$status" = 0 ]
  check "kxvalue, card $card: the level set from the machine's file" [ "$out" = "level 9 set from $machine/KX_DATA" ]
  check "kxvalue, card $card: written to the card" [ "$(paste -sd ' ' "$work/writes")" = 0x000f ]
done
card=5

mkdir -p "$work/mine"
vars=(KX_HARDWARE=direct KX_DRIVE_C="$work/mine")
in_namespace root kxvalue --verbose
check "KX_DRIVE_C names drive C for the machine's card too" [ "$out" = "no C:\\KX_DATA in $work/mine; $left" ]
vars=(KX_HARDWARE=sim)
in_namespace root kxvalue --verbose
check "the simulated PC keeps the user's folder" [ "$out" = "no C:\\KX_DATA in $XDG_DATA_HOME/kx/drive_c; $left" ]
finish
