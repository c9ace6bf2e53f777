#!/usr/bin/env bash
# kxsim's manual page and the README against kxsim's own command table (as
# --help and the usage line show it): the page's synopsis has every command
# and no other, the README names every command, and every kxsim example in
# either does what they say: it is taken, the state it shows is kxsim's, and
# the mistake they quote is the line kxsim prints.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
command -v man >/dev/null || skip "man not found (Debian package man-db)"
kxsim=$build/kxsim
export KX_SIM_FILE=$work/sim
readme=$root/README.md
MANWIDTH=200 LC_ALL=C.UTF-8 man -l "$root/man/kxsim.1" 2>/dev/null | sed 's/^ *//; s/ *$//' >"$work/page"

# The commands as --help shows them, and their verbs as the mistake that
# names no command lists them.
"$kxsim" --help | sed -n 's/^  \(kxsim [^ ].*\)/\1/p' | sed 's/  .*//' | grep -v -e '--help' | sort >"$work/commands"
[ -s "$work/commands" ] || fail "kxsim --help lists no commands"
verbs=$("$kxsim" no-such-command 2>&1 | sed -n 's/.*expected a command: //p' | sed 's/,* or /, /' | tr -d , | tr ' ' '\n')
[ -n "$verbs" ] || fail "kxsim names no commands for a word that is none"

sed -n '/^SYNOPSIS$/,/^DESCRIPTION$/p' "$work/page" | grep '^kxsim' | grep -v -e '--help' | sort >"$work/synopsis"
diff "$work/commands" "$work/synopsis" >"$work/diff" ||
  fail "the manual page's synopsis differs from kxsim --help (< help, > page): $(cat "$work/diff")"
for verb in $verbs; do
  grep -qF "\`kxsim $verb" "$readme" || fail "the README does not name kxsim $verb"
done

# example ARGS [FIRST_ERROR_LINE]: taken, or refused with that line.
example() {
  local args=$1 said=${2:-} status
  # shellcheck disable=SC2086
  "$kxsim" $args >"$work/out" 2>"$work/err"
  status=$?
  if [ -n "$said" ]; then
    [ "$status" = 2 ] || fail "'kxsim $args' exited $status, expected 2"
    [ "$(head -n 1 "$work/err")" = "$said" ] ||
      fail "'kxsim $args' says '$(head -n 1 "$work/err")', the documents '$said'"
  else
    [ "$status" = 0 ] || fail "'kxsim $args' exited $status: $(cat "$work/err")"
  fi
}

# The manual page's examples: "kxsim ARGS  # comment" lines, "$ kxsim ARGS"
# followed by the mistake's line, and the state that show prints.
runs=0
while IFS= read -r line; do
  case $line in
    '$ kxsim '*) pending=${line#'$ kxsim '} ;;
    'kxsim: '*)
      if [ -n "${pending:-}" ]; then
        example "$pending" "$line"
        pending=
        runs=$((runs + 1))
      fi
      ;;
    'kxsim '[a-z]*)
      example "$(sed 's/ *#.*//' <<<"${line#kxsim }")"
      runs=$((runs + 1))
      ;;
  esac
done < <(sed -n '/^EXAMPLES$/,/^SEE ALSO$/p; /^\$ kxsim /,/^kxsim: /p' "$work/page")
[ "$runs" -ge 5 ] || fail "only $runs kxsim examples found in the manual page"
"$kxsim" reset >/dev/null
"$kxsim" show >"$work/state"
sed -n '/^show (or nothing)$/,/^last_write is/p' "$work/page" | sed -n '/^card /,/^buttons /p' >"$work/page_state"
cmp -s "$work/state" "$work/page_state" || fail "the manual page's show differs from kxsim's: $(cat "$work/page_state")"

# The README's: "`kxsim ARGS` says `kxsim: ...`", the other inline commands
# that have words after the command and no placeholders, and the block that
# shows a new state file.
runs=0
while IFS=$'\t' read -r args said; do
  example "$args" "$said"
  runs=$((runs + 1))
done < <(grep -o '`kxsim [^`]*` says `kxsim: [^`]*`' "$readme" | sed 's/^`kxsim \([^`]*\)` says `\([^`]*\)`$/\1\t\2/')
while read -r args; do
  example "$args"
  runs=$((runs + 1))
done < <(sed 's/`kxsim [^`]*` says//g' "$readme" | grep -o '`kxsim [^`]*`' | tr -d '`' | sed 's/^kxsim *//' |
  grep ' ' | grep -v '[A-Z|.[]' | sort -u)
[ "$runs" -ge 5 ] || fail "only $runs kxsim examples found in the README"
"$kxsim" reset >/dev/null
sed -n '/^\$ build\/run\/kxsim show$/,/^```$/p' "$readme" | sed '1d; $d' >"$work/readme_state"
cmp -s "$work/state" "$work/readme_state" || fail "the README's kxsim show differs from kxsim's: $(cat "$work/readme_state")"

finish
