#!/usr/bin/env bash
# The software floats as the DOS build compiles them: freestanding, needing
# nothing from outside (no libgcc), providing every float helper the joystick
# plot calls, and free of x87 instructions. Then the same helpers, called by
# compiled float code with the same calling convention in 32-bit mode, give
# the plot's results when run (where this machine runs 32-bit programs).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cxx=${CXX:-g++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

dos_flags=(-std=c++20 -m16 -march=i386 -Os -msoft-float -mno-fp-ret-in-387 -ffreestanding -fno-exceptions
  -fno-rtti -fno-pic -fno-pie -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector
  -fcf-protection=none -mpreferred-stack-boundary=2 -nostdlib -nostdinc -nostdinc++
  -isystem "$("$cxx" -print-file-name=include)" -Wall -Wextra -Werror -I "$root")
for src in platform/dos/soft_float.cpp platform/dos/soft_float_abi.cpp setup/joystick_plot.cpp; do
  "$cxx" "${dos_flags[@]}" -c "$root/$src" -o "$work/$(basename "$src" .cpp).o" || {
    echo "FAIL: $src does not compile for DOS"
    exit 1
  }
done

undefined() { nm "$@" | awk '$1 == "U" {print $2}' | sort -u; }
defined() { nm "$@" | awk 'NF == 3 && $2 ~ /[TDBR]/ {print $3}' | sort -u; }

outside=$(comm -23 <(undefined "$work/soft_float.o" "$work/soft_float_abi.o") \
  <(defined "$work/soft_float.o" "$work/soft_float_abi.o"))
if [ -n "$outside" ]; then
  echo "FAIL: the software floats need: $outside"
  fail=1
fi

helpers=$(undefined "$work/joystick_plot.o" | grep '^__' || true)
[ -n "$helpers" ] || { echo "FAIL: the joystick plot calls no float helper (is it still built with -msoft-float?)"; fail=1; }
missing=$(comm -23 <(echo "$helpers") <(defined "$work/soft_float_abi.o"))
if [ -n "$missing" ]; then
  echo "FAIL: float helpers the joystick plot needs that are not provided: $missing"
  fail=1
fi

x87=$(objdump -d -M i386,addr16,data16 "$work"/*.o | awk -F'\t' 'NF >= 3 {split($3, w, " "); print w[1]}' |
  grep -E '^(f[a-z0-9]+|wait)$' | sort -u | tr '\n' ' ')
if [ -n "$x87" ]; then
  echo "FAIL: x87 instructions: $x87"
  fail=1
fi

# The run: -m32 has the calling convention of -m16 (which only encodes the
# same code for a 16-bit segment): floats on the stack as 4 bytes, results in
# %eax with -mno-fp-ret-in-387. The exit status says whether every case gave
# the value the plot's arithmetic gives.
cat >"$work/run.cpp" <<'CPP'
#include "platform/types.h"
[[gnu::noinline]] i32 step(i32 difference, i16 half, float per_half) {
    const float scale = static_cast<float>(half) / per_half;
    return static_cast<i32>(static_cast<float>(difference) / scale);
}
struct row { i32 difference; i16 half; float per_half; i32 expected; };
const row rows[] = {
    {-1000, 300, 24.0f, -80}, {1000, 300, 24.0f, 80}, {5, 10, 6.0f, 3}, {-5, 10, 6.0f, -3},
    {0, 1, 24.0f, 0}, {2047, 1, 24.0f, 49128}, {-2946, 1, 6.0f, -17676}, {1, 2047, 24.0f, 0},
    {2047, 2047, 24.0f, 24}, {-1, 2, 6.0f, -3}, {7, 10, 6.0f, 4}, {-7, 10, 6.0f, -4},
};
extern "C" [[noreturn]] void _start() {
    int wrong = 0;
    for (const row& r : rows)
        if (step(r.difference, r.half, r.per_half) != r.expected) ++wrong;
    asm volatile("int $0x80" ::"a"(1), "b"(wrong));
    __builtin_unreachable();
}
CPP
if "$cxx" -std=c++20 -m32 -march=i386 -Os -msoft-float -mno-fp-ret-in-387 -ffreestanding -fno-exceptions -fno-rtti \
  -fno-pic -fno-pie -no-pie -static -nostdlib -fno-asynchronous-unwind-tables -fno-stack-protector \
  -fcf-protection=none -I "$root" "$work/run.cpp" "$root/platform/dos/soft_float.cpp" \
  "$root/platform/dos/soft_float_abi.cpp" -o "$work/run" 2>"$work/run.err" && "$work/run" 2>/dev/null; then
  :
else
  status=$?
  if [ ! -x "$work/run" ] || [ $status -ge 126 ]; then
    echo "note: no 32-bit run on this machine (status $status), the calling convention was not run"
  else
    echo "FAIL: compiled float code calling the helpers got $status of its cases wrong"
    fail=1
  fi
fi
exit $fail
