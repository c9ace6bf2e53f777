#!/usr/bin/env bash
# kxvalue against the simulated PC: a saved level reaches the card's register
# (seen through kxsim), and without a settings file, or with one that holds
# no level, the card is not written and nothing is said (status 0). A
# settings file that is there but cannot be read is one line on standard
# error and status 1. --verbose says in one line what was done; kxvalue does
# not read the card, so an absent card gets the same line.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"

export KX_HARDWARE=sim HOME=$work/home XDG_DATA_HOME= XDG_STATE_HOME=
export KX_DRIVE_C=$work/c KX_SIM_FILE=$work/sim
mkdir -p "$HOME"
sim_line() { "$build/kxsim" show | sed -n "s/^$1 //p"; }

# The settings file: NAME=BYTES (printf's escapes), a folder (dir), a
# symbolic link to a good file (link), or none.
put_file() {
  rm -rf "$KX_DRIVE_C" "$work/elsewhere"
  mkdir -p "$KX_DRIVE_C"
  case $1 in
    none) ;;
    dir) mkdir "$KX_DRIVE_C/KX_DATA" ;;
    link) printf '5\014NJ' >"$work/elsewhere" && ln -s "$work/elsewhere" "$KX_DRIVE_C/KX_DATA" ;;
    *) printf "${1#*=}" >"$KX_DRIVE_C/${1%%=*}" ;;
  esac
}

# file # card (present or absent) # option # status # standard output #
# standard error # the register's last write afterwards. @C@ stands for
# drive C's folder. Level 10 (":") is written as code 9 XOR 7 = 0x000e.
while IFS='#' read -r file card option want_status want_out want_err want_write; do
  what="kxvalue $option (file $file, card $card)"
  put_file "$file"
  rm -f "$KX_SIM_FILE"
  "$build/kxsim" card "$card" >/dev/null
  bounded 10 "$what" "$build/kxvalue" $option </dev/null >"$work/out" 2>"$work/err"
  status=$?
  want_out=${want_out//@C@/$KX_DRIVE_C}
  want_err=${want_err//@C@/$KX_DRIVE_C}
  [ "$status" = "$want_status" ] || fail "$what: status $status, expected $want_status"
  [ "$(cat "$work/out")" = "$want_out" ] || fail "$what: printed '$(cat "$work/out")', expected '$want_out'"
  [ "$(cat "$work/err")" = "$want_err" ] || fail "$what: said '$(cat "$work/err")', expected '$want_err'"
  [ "$(sim_line last_write)" = "$want_write" ] || fail "$what: last write $(sim_line last_write), expected $want_write"
done <<'EOF_TABLE'
KX_DATA=:\012\231\241#present##0###0x000e
KX_DATA=:\012\231\241#present#--verbose#0#level 10 set from @C@/KX_DATA##0x000e
kx_data=1#present#--verbose#0#level 1 set from @C@/kx_data##0x0007
KX_DATA=@#absent#--verbose#0#level 16 set from @C@/KX_DATA##0x0008
KX_DATA=0#present#--verbose#0#level 0 set from @C@/KX_DATA##0xfff8
none#present##0###none
none#present#--verbose#0#no C:\KX_DATA in @C@; the card is left as it is##none
KX_DATA=#present##0###none
KX_DATA=#present#--verbose#0#no level in @C@/KX_DATA; the card is left as it is##none
KX_DATA=\377\014NJ#present#--verbose#0#no level in @C@/KX_DATA; the card is left as it is##none
KX_DATA=\032#present#--verbose#0#no level in @C@/KX_DATA; the card is left as it is##none
dir#present##1##kxvalue: @C@/KX_DATA cannot be read: Is a directory; the card is left as it is#none
dir#present#--verbose#1##kxvalue: @C@/KX_DATA cannot be read: Is a directory; the card is left as it is#none
link#present##1##kxvalue: @C@/KX_DATA cannot be read: it is a symbolic link, which is not followed; the card is left as it is#none
EOF_TABLE

# A line that cannot be written is a failure.
put_file 'KX_DATA=5'
bounded 10 "--verbose to a full disk" "$build/kxvalue" --verbose </dev/null >/dev/full 2>"$work/err"
status=$?
[ "$status" = 1 ] && grep -q 'standard output: No space left on device' "$work/err" ||
  fail "--verbose to a full disk: status $status, said '$(cat "$work/err")'"

# A file that this user may not read (mode 000, another user's as root).
the_user kxvalue kxsim
export KX_DRIVE_C=$work/closed/c KX_SIM_FILE=$work/closed/sim
mkdir -p "$KX_DRIVE_C"
printf '5\014NJ' >"$KX_DRIVE_C/KX_DATA"
chmod 000 "$KX_DRIVE_C/KX_DATA"
[ "$(id -u)" = 0 ] && chown -R nobody "$work/closed"
if "${as_user[@]}" cat "$KX_DRIVE_C/KX_DATA" >/dev/null 2>&1; then
  skip_part "this user reads a file of mode 000 all the same"
else
  bounded 10 "a file of mode 000" "${as_user[@]}" "$bin/kxvalue" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  want="kxvalue: $KX_DRIVE_C/KX_DATA cannot be read: Permission denied; the card is left as it is"
  [ "$status" = 1 ] && [ "$(cat "$work/err")" = "$want" ] && [ ! -s "$work/out" ] ||
    fail "a file of mode 000: status $status, said '$(cat "$work/err")', expected '$want'"
fi
finish
