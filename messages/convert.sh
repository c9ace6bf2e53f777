#!/bin/sh
# Turns one message source (UTF-8, LF line ends) into the file the program
# reads: code page 437, CR LF line ends, and without the source's final line
# end, so that a one-line label carries no line feed. A text that must end in
# a line feed ends its source with an empty line.
#   convert.sh SOURCE OUTPUT
set -eu
src=$1
out=$2
tmp="$out.tmp"
trap 'rm -f "$tmp" "$tmp.437"' EXIT
iconv -f UTF-8 -t CP437 "$src" >"$tmp.437"
LC_ALL=C awk 'NR > 1 { printf "\r\n" } { printf "%s", $0 }' "$tmp.437" >"$tmp"
rm -f "$tmp.437"
mv "$tmp" "$out"
