#!/usr/bin/env bash
# Compiles the system's own code (setup/, hardware/, screen/, loader/) for the
# 16-bit DOS target: freestanding, no C library, no exceptions, no RTTI.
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
exit $status
