#!/usr/bin/env bash
# Links a DOS .COM program: link.sh LD OBJCOPY OBJDUMP SCRIPT OUT.COM OBJECTS...
# Fails when code, data and stack do not fit one segment (the linker script
# checks), when the code holds any x87 instruction (no maths coprocessor may
# be assumed), or when the start-up code before the processor check (from
# _start to dos_startup_checked) holds an instruction that an 8086 or 8088
# does not run. Writes OUT.COM, OUT.COM.elf, OUT.COM.objects and
# OUT.COM.sizes.
set -euo pipefail
ld=$1 objcopy=$2 objdump=$3 script=$4 out=$5
shift 5
elf="$out.elf"
rm -f "$out"
printf '%s\n' "$@" >"$out.objects"
"$ld" -m elf_i386 -T "$script" --gc-sections --no-warn-rwx-segments -nostdlib -o "$elf" "$@"

# x87 instructions: the escape opcodes D8 to DF and FWAIT, which the
# disassembler names f... or fwait.
x87=$("$objdump" -d -M i8086,suffix --no-show-raw-insn "$elf" |
      awk -F'\t' 'NF >= 2 { split($2, w, " "); if (w[1] ~ /^(f[a-z0-9]+|wait)$/) print }' | head -n 5)
if [ -n "$x87" ]; then
  echo "$out: the code holds x87 instructions, which a 386 without coprocessor cannot run:" >&2
  echo "$x87" >&2
  rm -f "$elf"
  exit 1
fi

# Before the processor check: no operand- or address-size prefix, no FS or
# GS, no 0F opcode, none of the opcodes the 186 and 286 added (60-6F, C0,
# C1, C8, C9) and no undefined one (D6, F1); 32-bit registers and the
# control registers cannot be named without them, but are looked for too.
address() { nm "$elf" | awk -v s="$1" '$3 == s { print "0x" $1 }'; }
start=$(address _start) checked=$(address dos_startup_checked)
if [ -n "$checked" ]; then
  not8086=$("$objdump" -d -M i8086 --insn-width=16 --start-address="$start" --stop-address="$checked" "$elf" |
    awk -F'\t' 'NF >= 3 {
      n = split($2, b, " "); i = 1
      while (i < n && b[i] ~ /^(26|2e|36|3e|f0|f2|f3)$/) i++
      if (b[i] ~ /^(0f|6[0-9a-f]|c0|c1|c8|c9|d6|f1)$/ || $3 ~ /%(e[a-z][a-z]|fs|gs|cr|dr)/) print
    }' | head -n 5)
  if [ -n "$not8086" ]; then
    echo "$out: the start-up code before the processor check holds instructions an 8086 cannot run:" >&2
    echo "$not8086" >&2
    rm -f "$elf"
    exit 1
  fi
fi

"$objcopy" -O binary "$elf" "$out"

symbol() { echo $((16#$(nm "$elf" | awk -v s="$1" '$3 == s { print $1 }'))); }
code=$(( $(symbol __code_end) - $(symbol __code_start) ))
constants=$(( $(symbol __data_start) - $(symbol __rodata_start) ))
data=$(( $(symbol __image_end) - $(symbol __data_start) ))
zeroed=$(( $(symbol __bss_end) - $(symbol __bss_start) ))
stack=$(( $(symbol __stack_top) - $(symbol __stack_bottom) ))
top=$(symbol __stack_top)
printf '%s: code %d, constants %d, data %d, zeroed data %d, stack %d bytes; file %d bytes; segment used %d of 65536\n' \
  "$(basename "$out")" "$code" "$constants" "$data" "$zeroed" "$stack" "$(stat -c %s "$out")" "$top" >"$out.sizes"
