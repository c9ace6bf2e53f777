#!/usr/bin/env bash
# The software floats as the DOS build compiles them: freestanding, needing
# nothing from outside (no libgcc), providing every float helper the joystick
# plot calls, and free of x87 instructions; then compiled float code calling
# them in a DOS .COM file gives the results this machine's floats give.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
cxx=${CXX:-g++}
fail=0

# The DOS programs' own flags, with warnings as errors.
mapfile -t dos_flags < <(grep -v '^#' "$root/platform/dos/compile-flags.txt")
dos_flags+=(-isystem "$("$cxx" -print-file-name=include)" -I "$root" -Werror)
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

# A real run: compiled float code of the plot's arithmetic, built as a .COM
# file with the helpers and run in DOSBox, against the same code built for
# this machine with its own floats. The halves include the smallest, the
# largest and the largest with a minimum of 900; the differences span all
# that occur.
cat >"$work/plot.cpp" <<'CPP'
#include "platform/types.h"
#ifdef KX_HOST
#include <cstdio>
#else
namespace {
void put(char c) { asm volatile("int $0x21" ::"a"(0x0200), "d"(static_cast<u16>(static_cast<u8>(c)))); }
void put_hex(u32 v) {
    for (int i = 7; i >= 0; --i) put("0123456789ABCDEF"[(v >> (4 * i)) & 15]);
    put('\r');
    put('\n');
}
}  // namespace
#endif
[[gnu::noinline]] float scale_of(i16 half, float per_half) { return static_cast<float>(half) / per_half; }
[[gnu::noinline]] float offset_of(i32 d, float scale) { return static_cast<float>(d) / scale; }
[[gnu::noinline]] i32 step_of(float offset) { return static_cast<i32>(offset); }
extern "C" int main() {
    const i16 halves[] = {1, 2, 3, 7, 100, 1597, 2047};
    const float per_half[] = {24.0f, 6.0f};
    u32 sum = 0, mix = 0;
    for (float p : per_half)
        for (i16 h : halves) {
            const float s = scale_of(h, p);
            u32 bits;
            __builtin_memcpy(&bits, &s, 4);
            mix = (mix * 31u) ^ bits;
            for (i32 d = -2946; d <= 4093; ++d) {
                const float o = offset_of(d, s);
                __builtin_memcpy(&bits, &o, 4);
                mix = (mix * 31u) ^ bits;
                sum += static_cast<u32>(step_of(o));
            }
        }
#ifdef KX_HOST
    std::printf("%08X\r\n%08X\r\n", sum, mix);
#else
    put_hex(sum);
    put_hex(mix);
#endif
    return 0;
}
CPP
cat >"$work/start.S" <<'ASM'
.code16gcc
.section .text.start,"ax"
.globl _start
_start:
    call main
    movb $0x4c, %ah
    int $0x21
.section .note.GNU-stack,"",@progbits
ASM
cat >"$work/com.ld" <<'LD'
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
SECTIONS {
  . = 0x100;
  .text : { *(.text.start) *(.text*) }
  .rodata : { *(.rodata*) }
  .data : { *(.data*) }
  .bss : { *(.bss*) *(COMMON) }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
LD
"$cxx" -std=c++20 -O2 -DKX_HOST -I "$root" "$work/plot.cpp" -o "$work/plot-host" && "$work/plot-host" >"$work/host.txt" ||
  { echo "FAIL: the host's version of the plot's arithmetic"; exit 1; }
mkdir -p "$work/c"
if ! { "$cxx" "${dos_flags[@]}" -c "$work/plot.cpp" -o "$work/plot.o" &&
  "$cxx" -m16 -c "$work/start.S" -o "$work/start.o" &&
  ld -m elf_i386 -T "$work/com.ld" "$work/start.o" "$work/plot.o" "$work/soft_float.o" "$work/soft_float_abi.o" \
    -o "$work/plot.elf" && objcopy -O binary "$work/plot.elf" "$work/c/PLOT.COM"; }; then
  echo "FAIL: the .COM file of the plot's arithmetic does not build"
  exit 1
fi
if ! command -v dosbox >/dev/null; then
  [ "$fail" = 0 ] && skip "dosbox is not installed (Debian package dosbox; scripts/test.sh installs it): the .COM file is not run"
  exit 1
fi
printf '@echo off\r\nPLOT.COM > OUT.TXT\r\n' >"$work/c/RUN.BAT"
printf '[cpu]\ncycles=max\n' >"$work/dosbox.conf"
status=0
HOME=$work SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 120 dosbox -noconsole -conf "$work/dosbox.conf" \
  -c "mount c $work/c" -c "c:" -c "call RUN.BAT" -c "exit" >/dev/null 2>&1 || status=$?
if [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "FAIL: DOSBox ran out of time (120 s) running the plot's arithmetic"
  fail=1
elif ! cmp -s "$work/host.txt" "$work/c/OUT.TXT"; then
  echo "FAIL: on DOS the plot's arithmetic gave (sum of steps, mix of bits)"
  cat "$work/c/OUT.TXT" 2>/dev/null || echo "(nothing)"
  echo "and on this machine"
  cat "$work/host.txt"
  fail=1
fi
exit $fail
