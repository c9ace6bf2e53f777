#!/usr/bin/env bash
# Start-up of the programs on Linux: KX_HARDWARE=direct without port access
# stops with one clear line on standard error before anything else happens
# (no screen, no standard output, no simulated PC to fall back to), and a
# KX_HARDWARE value that is neither sim nor direct stops with status 2.
# Where this user has port access, the refusal cannot be shown and the test
# exits 77 (skipped).
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"

export HOME=$work/home XDG_DATA_HOME= XDG_STATE_HOME=
export KX_DRIVE_C=$work/drive_c KX_SIM_FILE=$work/sim
mkdir -p "$HOME" "$KX_DRIVE_C"
printf '5\014NJ' >"$KX_DRIVE_C/KX_DATA"

# run PROGRAM: sets status, out and err; stdin is not a terminal, so a program
# that got as far as its screen could not take it.
run() {
  bounded 20 "$1" "$build/$1" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

on_failure() { echo "  status $status, stdout: '$out', stderr: '$err'"; }

one_line() { [ -n "$err" ] && [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ]; }

export KX_HARDWARE=direct
run kxvalue
# Where the refusal, the test's main point, cannot be shown, the test ends
# as skipped (CTest's SKIP_RETURN_CODE) once the rest has passed.
if [ "$status" -eq 0 ]; then
  skip_part "this user has access to the I/O ports; the refusal cannot be shown here"
else
  check "direct refused: kxvalue exits non-zero" [ "$status" -ne 0 ]
  check "direct refused: one line on stderr" one_line
  check "direct refused: the line names the setting and what is needed" \
    grep -q 'KX_HARDWARE=direct.*0x200.*CAP_SYS_RAWIO' <<<"$err"
  # A kernel without ioperm refuses root too: the line says so.
  if grep -q 'Function not implemented' <<<"$err"; then
    check "direct refused: a kernel without ioperm is named" grep -q 'this kernel has no ioperm' <<<"$err"
  fi
  check "direct refused: nothing on stdout" [ -z "$out" ]
  check "direct refused: no fall-back to the simulated PC" [ ! -e "$KX_SIM_FILE" ]
  kxvalue_err=$err
  run cardsetup
  check "direct refused: cardsetup exits non-zero" [ "$status" -ne 0 ]
  check "direct refused: cardsetup says the same line, under its own name" \
    [ "$err" = "cardsetup:${kxvalue_err#kxvalue:}" ]
  check "direct refused: kxvalue names itself" [ "${kxvalue_err%%:*}" = kxvalue ]
  check "direct refused: cardsetup prints one line on stderr" one_line
  check "direct refused: cardsetup runs no outside program and shows nothing" [ -z "$out" ]
  check "direct refused: cardsetup leaves the settings file" \
    [ "$(od -An -tu1 "$KX_DRIVE_C/KX_DATA" | tr -s ' ')" = " 53 12 78 74" ]
fi

for value in bogus SIM 'direct '; do
  export KX_HARDWARE=$value
  for program in kxvalue cardsetup; do
    run "$program"
    check "KX_HARDWARE='$value': $program exits 2" [ "$status" -eq 2 ]
    check "KX_HARDWARE='$value': $program prints one line on stderr" one_line
    check "KX_HARDWARE='$value': $program names the value" grep -qF "KX_HARDWARE=$value" <<<"$err"
    check "KX_HARDWARE='$value': $program prints nothing on stdout" [ -z "$out" ]
  done
done
check "a bad KX_HARDWARE touches no simulated PC" [ ! -e "$KX_SIM_FILE" ]
finish
