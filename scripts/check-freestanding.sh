#!/usr/bin/env bash
# Compiles the system's own code (setup/, hardware/, screen/, loader/) for the
# 16-bit DOS target: freestanding, no C library, no exceptions, no RTTI, and
# needing nothing at link time but the platform functions.
set -euo pipefail
cxx=${1:-g++}
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
for src in "$root"/setup/*.cpp "$root"/hardware/*.cpp "$root"/screen/*.cpp "$root"/loader/*.cpp; do
  [ -e "$src" ] || continue
  if ! "$cxx" -std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-pie \
      -fno-asynchronous-unwind-tables -fno-threadsafe-statics -nostdlib -nostdinc -nostdinc++ \
      -isystem "$("$cxx" -print-file-name=include)" \
      -Wall -Wextra -Werror -I "$root" -c "$src" -o "$out/$(basename "$src").o"; then
    echo "not freestanding-clean: ${src#$root/}"
    status=1
  fi
done
[ $status -eq 0 ] || exit $status

# Together the objects may need nothing from outside but the platform's
# functions and the memory primitives a platform provides (no libgcc helpers
# such as 64-bit division, no C library).
nm "$out"/*.o | awk '$1 == "U" {print $2}' | sort -u >"$out/needed"
nm "$out"/*.o | awk 'NF == 3 && $2 ~ /[TDBRVWu]/ {print $3}' | sort -u >"$out/defined"
outside=$(comm -23 "$out/needed" "$out/defined" | grep -v -E '^(_ZN8platform|memcpy$|memset$|memmove$|memcmp$)' || true)
if [ -n "$outside" ]; then
  echo "the system's own code needs symbols no DOS platform provides:"
  echo "$outside" | c++filt
  exit 1
fi
