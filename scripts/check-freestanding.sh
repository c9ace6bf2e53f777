#!/usr/bin/env bash
# Compiles the system's own code (setup/, hardware/, screen/, loader/, state/)
# for the 16-bit DOS target exactly as the DOS programs are compiled (the
# flags of platform/dos/compile-flags.txt), with warnings as errors:
# freestanding, no C library, no exceptions, no RTTI, and needing nothing at
# link time but the platform functions. The compiler's lists of included
# files show that the lower floors include nothing from above them: state/
# only platform/, hardware/ and screen/ only their own folder, state/ and
# platform/.
set -euo pipefail
cxx=${1:-g++}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mapfile -t flags < <(grep -v '^#' "$root/platform/dos/compile-flags.txt")
flags+=(-isystem "$("$cxx" -print-file-name=include)" -I "$root" -Werror)
status=0
for src in "$root"/setup/*.cpp "$root"/hardware/*.cpp "$root"/screen/*.cpp "$root"/loader/*.cpp \
  "$root"/state/*.cpp; do
  [ -e "$src" ] || continue
  if ! "$cxx" "${flags[@]}" -MMD -MF "$out/$(basename "$src").d" -c "$src" -o "$out/$(basename "$src").o"; then
    echo "not freestanding-clean: ${src#$root/}"
    status=1
  fi
done
[ $status -eq 0 ] || exit $status

# The floors: hardware/ and screen/ include nothing but their own folder,
# state/ and platform/, and state/ nothing but platform/ (each source with
# every header it includes, from its dependency file).
upward=$(for dep in "$out"/*.d; do
  sed '1s/^[^:]*: *//' "$dep" | tr -s ' \\\n' '\n' | sed -n "s|^$root/||p" | awk '
    NR == 1 { source = $0; split($0, p, "/"); floor = p[1] }
    { split($0, p, "/") }
    floor == "state" && p[1] != "state" && p[1] != "platform" ||
    (floor == "hardware" || floor == "screen") && p[1] != floor && p[1] != "state" && p[1] != "platform" {
      print source " includes " $0
    }'
done)
if [ -n "$upward" ]; then
  echo "a lower floor includes from above it:"
  echo "$upward"
  exit 1
fi

# Together the objects may need nothing from outside but the platform's
# functions, the memory primitives a platform provides and the DOS
# platform's software floats (no other libgcc helper such as 64-bit
# division, no C library).
mkdir "$out/floats"
for src in "$root"/platform/dos/soft_float.cpp "$root"/platform/dos/soft_float_abi.cpp; do
  "$cxx" "${flags[@]}" -c "$src" -o "$out/floats/$(basename "$src").o"
done
nm "$out"/*.o | awk '$1 == "U" {print $2}' | sort -u >"$out/needed"
nm "$out"/*.o "$out"/floats/*.o | awk 'NF == 3 && $2 ~ /[TDBRVWu]/ {print $3}' | sort -u >"$out/defined"
outside=$(comm -23 "$out/needed" "$out/defined" | grep -v -E '^(_ZN8platform|memcpy$|memset$|memmove$|memcmp$)' || true)
if [ -n "$outside" ]; then
  echo "the system's own code needs symbols no DOS platform provides:"
  echo "$outside" | c++filt
  exit 1
fi
