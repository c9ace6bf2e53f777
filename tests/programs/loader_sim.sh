#!/usr/bin/env bash
# kxvalue against the simulated PC: a saved level reaches the card's register
# (seen through kxsim), and without a settings file the card is not written.
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"

export KX_HARDWARE=sim

expect_line() {  # what, line, kxsim output
  if ! grep -qx -- "$2" <<<"$3"; then
    fail "$1: expected the line '$2' in kxsim show:"
    echo "$3"
  fi
}

# Level 10 is stored as ":" and written as code 9 XOR 7 = 0x000e.
export KX_DRIVE_C=$work/with_file KX_SIM_FILE=$work/with_file.sim
mkdir -p "$KX_DRIVE_C"
printf ':\012\231\241' >"$KX_DRIVE_C/KX_DATA"
"$build/kxvalue" </dev/null
shown=$("$build/kxsim" show)
expect_line "level 10 saved" "last_write 0x000e" "$shown"
expect_line "level 10 saved" "level 10" "$shown"

# No settings file: nothing is written, the card keeps its default level.
export KX_DRIVE_C=$work/no_file KX_SIM_FILE=$work/no_file.sim
mkdir -p "$KX_DRIVE_C"
"$build/kxvalue" </dev/null
shown=$("$build/kxsim" show)
expect_line "no settings file" "last_write none" "$shown"
expect_line "no settings file" "level 1" "$shown"

finish
