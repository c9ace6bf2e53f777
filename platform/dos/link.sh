#!/usr/bin/env bash
# Links a DOS .COM program: link.sh LD OBJCOPY OBJDUMP SCRIPT OUT.COM OBJECTS...
# Fails when code, data and stack do not fit one segment (the linker script
# checks) or when the code holds any x87 instruction (no maths coprocessor may
# be assumed). Writes OUT.COM, OUT.COM.elf, OUT.COM.objects and OUT.COM.sizes.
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
