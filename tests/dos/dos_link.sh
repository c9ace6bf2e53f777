#!/usr/bin/env bash
# The DOS link refuses what a real-mode .COM cannot hold or a 386 without a
# coprocessor cannot run: code, data and stack beyond one 64 KB segment, any
# x87 instruction, and before the processor check any instruction that an
# 8086 cannot run. The executables as built pass these checks.
set -euo pipefail
source "$(dirname "$0")/../support/lib.sh"
link=(bash "$root/platform/dos/link.sh" ld objcopy objdump "$root/platform/dos/com.ld")

for program in CARDSETU KXVALUE; do
  [ -s "$build/dos/ship/$program.COM" ] || fail "$program.COM was not built"
  grep -q 'segment used' "$build/dos/ship/$program.COM.sizes" && cat "$build/dos/ship/$program.COM.sizes"
done

# The test seams never ship.
for program in CARDSETU KXVALUE; do
  if grep -q -a -e 'CARD.REG' -e 'SCREENS.BIN' "$build/dos/ship/$program.COM"; then
    fail "$program.COM as shipped holds the test build's card register or screen recording"
  fi
  grep -q -a 'CARD.REG' "$build/dos/test/$program.COM" || fail "the test build of $program.COM should keep the card in C:\CARD.REG"
done

# The program of the build with a stack that no longer fits.
objects=$(sed -n 's/^ *//; s/ *$//; p' "$build/dos/ship/CARDSETU.COM.objects")
# shellcheck disable=SC2086
if "${link[@]}" "$work/BIG.COM" --defsym=STACK_SIZE=0xC000 $objects >"$work/big.log" 2>&1; then
  fail "a program with a 48 KB stack beside cardsetup's code and data should not link"
elif ! grep -q 'do not fit one 64 KB' "$work/big.log"; then
  fail "the refusal should say what does not fit: $(cat "$work/big.log")"
fi

# One x87 instruction.
printf '.code16\n.section .text.start,"ax"\n.globl _start\n_start: fld1\nret\n.section .note.GNU-stack,"",@progbits\n' >"$work/x87.S"
gcc -m16 -c "$work/x87.S" -o "$work/x87.o"
if "${link[@]}" "$work/X87.COM" "$work/x87.o" >"$work/x87.log" 2>&1; then
  fail "code with an x87 instruction should not link"
elif ! grep -q 'x87' "$work/x87.log"; then
  fail "the refusal should name x87: $(cat "$work/x87.log")"
fi
[ ! -e "$work/X87.COM" ] || fail "no .COM file should be left after a refusal"

# Before the processor check only 8086 instructions may run: each of these
# is refused there and taken after it.
cases=(
  'movl %esp, %ebp|32-bit register'
  'pushw $0x1234|push of a constant (186)'
  'movw %fs:0, %ax|FS'
  'shlw $4, %ax|shift by a constant (186)'
  'movzbw %al, %ax|0F opcode'
)
for case in "${cases[@]}"; do
  insn=${case%%|*} what=${case#*|}
  for place in before after; do
    {
      printf '.code16\n.section .text.start,"ax"\n.globl _start\n_start:\n'
      [ $place = before ] && printf '%s\n' "$insn"
      printf 'cli\ndos_startup_checked:\n'
      [ $place = after ] && printf '%s\n' "$insn"
      printf 'ret\n.section .note.GNU-stack,"",@progbits\n'
    } >"$work/early.S"
    gcc -m16 -c "$work/early.S" -o "$work/early.o"
    if "${link[@]}" "$work/EARLY.COM" "$work/early.o" >"$work/early.log" 2>&1; then
      [ $place = after ] || fail "$what before the processor check should not link"
    elif [ $place = after ]; then
      fail "$what after the processor check should link: $(cat "$work/early.log")"
    elif ! grep -q '8086' "$work/early.log"; then
      fail "the refusal of $what should name the 8086: $(cat "$work/early.log")"
    fi
  done
done

finish
