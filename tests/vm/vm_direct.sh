#!/usr/bin/env bash
# The programs on real I/O ports (KX_HARDWARE=direct) in a small Linux virtual
# machine, whose kernel grants port access to root, whose interval timer is a
# real one at 0x40/0x43, and on whose bus nothing answers at 0x200 and 0x201.
#
# The test builds an initial RAM disk from this build's programs (busybox, the
# libraries they need, the terminfo entry, the French messages), boots it with
# qemu on a serial console that is a tmux pane, and types cardsetup's keys in
# that pane. Inside, tests/vm/scenario.sh runs as root:
#   - timer_check: channel 0 latched and read through the programs' own code;
#   - kxvalue with a settings file: exits 0 without a word;
#   - kxvalue and cardsetup as a user without port access: the one-line
#     refusal and a non-zero exit, nothing on the terminal; kxvalue as that
#     user with CAP_SYS_RAWIO: granted;
#   - cardsetup on the console: the status screen says the card does not
#     answer, the main menu refuses items 2 to 4, Escape ends it and the
#     terminal is given back.
# Its results come back on the second serial port.
#
# A second boot places a card at 0x200: a serial port there (QEMU's
# isa-serial on a pipe; pnpacpi=off keeps Linux's serial driver off it), so
# that the low byte of every word written to 0x200 reaches a host file, and
# the byte fed into the pipe beforehand is what 0x200 reads: 0xFE, a card
# that answers its presence test and holds level code 1. Inside, the
# scenario's card part runs kxvalue, cardsetup (the status screen finds the
# card; the speed screen's + and Enter set level 3) and kxvalue again, and
# the host file must hold exactly the codes they write. The game port, which
# that serial port covers at 0x201, is tried only in the first boot.
#
# A third boot runs cardsetup on the VGA text console (tty1) on the simulated
# PC, with the kernel's font and with Debian's Lat15-Fixed16 (setfont), and
# compares /dev/vcsu1 and /dev/vcsa1 with the same screens drawn headless
# (tests/vm/console_cells.cpp).
#
# Exits 77 (skipped), saying why, when qemu, a kernel, a static busybox, cpio
# or tmux is missing. It uses KVM where a first short boot under it works, else
# the emulator (KX_VM_ACCEL=tcg: always the emulator); KX_KEEP=1 keeps the
# work folder.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
started=$SECONDS

command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 not found (Debian package qemu-system-x86)"
kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
[ -n "$kernel" ] && [ -r "$kernel" ] || skip "no readable kernel /boot/vmlinuz-* (Debian package linux-image-amd64)"
busybox=$(command -v busybox || true)
[ -n "$busybox" ] || skip "busybox not found (Debian package busybox-static)"
ldd "$busybox" >/dev/null 2>&1 && skip "$busybox is not a static program (Debian package busybox-static)"
command -v cpio >/dev/null || skip "cpio not found (Debian package cpio)"
use_tmux

term=${KX_VM_TERM:-tmux-256color}
terminfo=
for dir in /etc/terminfo /lib/terminfo /usr/share/terminfo; do
  [ -r "$dir/${term:0:1}/$term" ] && terminfo=$dir/${term:0:1}/$term && break
done
[ -n "$terminfo" ] || skip "no terminfo entry for $term (Debian package ncurses-base)"

# ---- The initial RAM disk -------------------------------------------------
disk=$work/disk
mkdir -p "$disk/bin" "$disk/kx/bin" "$disk/kx/c" "$disk/kx/messages"
cp "$busybox" "$disk/bin/busybox"
cp "$root/tests/vm/init" "$disk/init"
cp "$root/tests/vm/scenario.sh" "$disk/kx/scenario.sh"
chmod 755 "$disk/init"
for program in cardsetup kxvalue timer_check vm_as_user vm_port_probe vm_console_cells; do
  [ -x "$build/$program" ] || {
    echo "FAIL: $build/$program not built"
    exit 1
  }
  cp "$build/$program" "$disk/kx/bin/${program#vm_}"
  # The shared libraries and the dynamic loader, at the paths the program asks.
  for lib in $(ldd "$build/$program" | grep -o '/[^ ]*'); do
    mkdir -p "$disk$(dirname "$lib")"
    cp -L "$lib" "$disk$lib"
  done
done
cp "$root/tools/bin/kxhot" "$disk/kx/bin/"
# hotoff, started by cardsetup, says whether it can reach the ports.
printf '#!/bin/sh\nport_probe >/dev/null\necho "hotoff_ports $?" >/dev/ttyS1\n' >"$disk/kx/bin/hotoff"
chmod 755 "$disk/kx/bin/hotoff"
cp "$build/messages/fr/"* "$disk/kx/messages/"
mkdir -p "$disk$(dirname "$terminfo")"
cp "$terminfo" "$disk$terminfo"
# The programs take the character set from the locale: C.UTF-8's files.
if [ -d /usr/lib/locale/C.utf8 ]; then
  mkdir -p "$disk/usr/lib/locale"
  cp -r /usr/lib/locale/C.utf8 "$disk/usr/lib/locale/"
else
  skip "no C.UTF-8 locale in /usr/lib/locale (Debian package libc-bin)"
fi
# The Linux console: its terminfo entry, the frames that cardsetup is to
# show there (drawn headless: the simulated PC's defaults, the card at level
# 1 and joystick A centred), and Debian's console font with setfont.
for dir in /etc/terminfo /lib/terminfo /usr/share/terminfo; do
  if [ -r "$dir/l/linux" ]; then
    mkdir -p "$disk$dir/l"
    cp "$dir/l/linux" "$disk$dir/l/"
    break
  fi
done
mkdir -p "$work/frames"
cp "$build/messages/fr/"* "$work/frames/"
printf '7' >"$work/frames/CARD.REG"
printf '40 40' >"$work/frames/JOY_A.POS"
printf '\033PP\r\033\033' >"$work/frames/KEYS.BIN"
"$build/headless_frames" "$work/frames" "$disk/kx/frames.bin" || {
  echo "FAIL: the console's frames could not be drawn"
  exit 1
}
font=/usr/share/consolefonts/Lat15-Fixed16.psf.gz
setfont=$(command -v setfont || true)
if [ -n "$setfont" ] && [ -r "$font" ]; then
  cp "$font" "$disk/kx/font.psf.gz"
  cp "$setfont" "$disk/kx/bin/"
  for lib in $(ldd "$setfont" | grep -o '/[^ ]*'); do
    mkdir -p "$disk$(dirname "$lib")"
    cp -L "$lib" "$disk$lib"
  done
else
  skip_part "the console with Debian's font: no setfont (Debian package kbd) or no $font (console-setup-linux)"
fi
echo "TERM=$term" >"$disk/kx/env"
printf '5\014NJ' >"$disk/kx/c/KX_DATA"
(cd "$disk" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initrd" || {
  echo "FAIL: the initial RAM disk could not be made"
  exit 1
}

# ---- The machine, on a serial console in tmux -------------------------------
# KVM where /dev/kvm is usable and a first boot under it reaches /init within
# a few seconds (on some machines it hangs); else the emulator.
accel=tcg
if [ "${KX_VM_ACCEL:-}" != tcg ] && [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
  timeout -k 5 5 qemu-system-x86_64 -accel kvm -m 256 -kernel "$kernel" -initrd "$work/initrd" \
    -append "console=ttyS0 quiet panic=-1 kx_probe" -display none -monitor none -no-reboot \
    -serial file:"$work/probe" </dev/null >/dev/null 2>&1
  if grep -q kx-probe-booted "$work/probe" 2>/dev/null; then
    accel=kvm
  else
    echo "note: KVM did not boot the machine within 5 s; using the emulator"
  fi
fi
# boot NAME KERNEL_ARGS QEMU_ARGS...: starts the machine in tmux session
# NAME, its console in that pane, its results in $work/NAME.results, its
# end in $work/NAME.status.
boot() {
  local name=$1 append=$2
  shift 2
  cat >"$work/$name.sh" <<SH
while [ ! -e "$work/$name.go" ]; do sleep 0.05; done
timeout --foreground -k 5 50 qemu-system-x86_64 -accel $accel -m 256 -kernel "$kernel" -initrd "$work/initrd" \\
  -append "console=ttyS0 quiet panic=-1 $append" -nographic -no-reboot -monitor none \\
  -serial stdio -serial file:"$work/$name.results" $*
echo \$? >"$work/$name.status"
sleep 600
SH
  vm=$name
  t new-session -d -s "$name" -x 80 -y 25 "bash $work/$name.sh"
  t pipe-pane -t "$name" -o "cat >>$work/$name.console"
  touch "$work/$name.go"
}
# The machine's end, or the time limit: its status (124: the time limit).
machine_status() {
  for _ in $(seq 200); do
    [ -e "$work/$vm.status" ] && break
    sleep 0.1
  done
  cat "$work/$vm.status" 2>/dev/null || echo "still running"
}
boot vm ""

source "$root/tests/vm/vm_console.sh"

# The status screen opens by itself: the card does not answer at 0x200.
if shows "La carte de vitesse ne répond pas." 45; then
  status_screen=$(screen)
  for line in "État de la carte" "Vérifiez qu'elle est bien en place" "et que le port 200h est libre."; do
    grep -qF -- "$line" <<<"$status_screen" || fail "status screen: '$line' missing"
  done
  if grep -qF -- "Niveau" <<<"$status_screen"; then fail "status screen: shows the card's state"; fi
  t send-keys -t "$vm" Escape
  shows "Choisissez une rubrique" || {
    fail "Escape on the status screen: no main menu"
    show
  }
  # Items 2 to 4: Down moves the highlight, Enter leaves the menu as it is.
  for item in 2 3 4; do
    before=$(colours)
    t send-keys -t "$vm" Down
    wait_change "$before" || fail "Down to item $item: the highlight did not move"
    menu=$(colours)
    t send-keys -t "$vm" Enter
    sleep 1
    [ "$(colours)" = "$menu" ] || {
      fail "Enter on item $item while the card does not answer: the screen changed"
      show
    }
  done
  t send-keys -t "$vm" Escape
  if shows "cardsetup ended with 0" 5; then
    [ "$(t display -p -t "$vm" '#{alternate_on}')" = 0 ] || fail "cardsetup: still on the alternate screen"
    [ "$(t display -p -t "$vm" '#{cursor_flag}')" = 1 ] || fail "cardsetup: cursor still hidden"
    screen | grep -A1 -xF "cardsetup begins" | grep -qxF "cardsetup ended with 0" ||
      fail "cardsetup: the console is not as it was before"
  else
    fail "Escape on the main menu: cardsetup did not end with 0"
    show
  fi
else
  fail "cardsetup's status screen did not come up"
  show
fi

qemu_status=$(machine_status)
[ "$qemu_status" = 0 ] || fail "qemu: $qemu_status (124: the time limit)"

# ---- Results from the second serial port --------------------------------------
results=$(tr -d '\r' <"$work/vm.results" 2>/dev/null)
# The values of result line NAME in TEXT: value_in TEXT NAME
value_in() { sed -n "s/^$2 //p" <<<"$1" | head -n 1; }
expect_in() { # text, name, expected value, what
  local got
  got=$(value_in "$1" "$2")
  [ "$got" = "$3" ] || fail "$4: got '$got', expected '$3'"
}
value() { value_in "$results" "$1"; }
expect() { expect_in "$results" "$@"; }
grep -q '^scenario-done' <<<"$results" || fail "the scenario did not finish"
expect timer_check 0 "timer check on the machine's timer"
expect kxvalue_root "0 0 0" "kxvalue as root (status, bytes on stdout, on stderr)"
for program in kxvalue cardsetup; do
  got=$(value "refusal_$program")
  [[ "$got" =~ ^[1-9][0-9]*\ 0\ 1$ ]] ||
    fail "$program without port access: got '$got', expected a non-zero status, nothing on stdout, one line on stderr"
  value "refusal_${program}_stderr:" | grep -q 'KX_HARDWARE=direct.*0x200.*ioperm.*CAP_SYS_RAWIO' ||
    fail "$program without port access: the line does not say what failed and what is needed"
  # Nothing but the two marker lines reached the console.
  tr -d '\r' <"$work/vm.console" | grep -a -A1 "refusal $program begins\$" | tail -n 1 |
    grep -qxF "refusal $program ends" || fail "$program without port access: wrote to the terminal"
done
expect kxvalue_rawio "0 0 0" "kxvalue as another user with CAP_SYS_RAWIO"
expect cardsetup 0 "cardsetup as root"
expect hotoff_ports 3 "an outside program started by cardsetup must not inherit its port access"
expect terminal_modes_given_back 0 "cardsetup: terminal modes given back"
# Nothing answers at 0x200: its reading (level 1) is not taken for the
# card's level, and the settings file keeps its own.
expect settings_file " 53 12 78 74" "the settings file after the run"
expect sim_file_made 1 "no fall-back to the simulated PC (no state file made)"

# ---- A card at 0x200 --------------------------------------------------------
# The settings file as the first boot had it: level 5 ('5', 12, 'N', 'J').
mkfifo "$work/card.in" "$work/card.out"
# Each end of the pipe waits for the machine to open it: bounded like the machine.
timeout -k 5 120 sh -c "printf '\\376' >'$work/card.in'" &
timeout -k 5 120 cat "$work/card.out" >"$work/card.log" &
boot card "kx_card pnpacpi=off" -chardev pipe,id=card,path="$work/card" \
  -device isa-serial,iobase=0x200,irq=5,chardev=card
card_fail() { fail "card at 0x200: $*"; }
if shows "présente" 45; then
  # The status screen finds the card at level 2 (code 1); Escape, then the
  # speed screen: + and Enter set level 3; Escape ends the program.
  t send-keys -t "$vm" Escape
  shows "Choisissez une rubrique" || card_fail "Escape on the status screen: no main menu"
  t send-keys -t "$vm" Down Down Enter
  if shows "Niveau choisi pour la carte" 20; then
    before=$(colours)
    t send-keys -t "$vm" +
    wait_change "$before" || card_fail "+ on the speed screen changed nothing"
    t send-keys -t "$vm" Enter
    shows "Choisissez une rubrique" || card_fail "Enter on the speed screen: no main menu"
  else
    card_fail "the speed screen did not open (item 3 with the card present)"
    show
  fi
  t send-keys -t "$vm" Escape
  shows "cardsetup ended with 0" 5 || {
    card_fail "Escape on the main menu: cardsetup did not end with 0"
    show
  }
else
  card_fail "the status screen does not say the card is there"
  show
fi
qemu_status=$(machine_status)
[ "$qemu_status" = 0 ] || card_fail "qemu: $qemu_status (124: the time limit)"
wait
card_results=$(tr -d '\r' <"$work/card.results" 2>/dev/null)
card_expect() { expect_in "$card_results" "$1" "$2" "card at 0x200: $3"; }
grep -q '^scenario-done' <<<"$card_results" || card_fail "the scenario did not finish"
card_expect kxvalue_first "0 0 0" "kxvalue (status, bytes on stdout, on stderr)"
card_expect cardsetup 0 "cardsetup's status"
card_expect kxvalue_again "0 0 0" "kxvalue after cardsetup"
# The card's level 2 adopted at start-up, then level 3 from the speed screen.
card_expect settings_file " 51 12 78 74" "the settings file after cardsetup"
# Level code XOR 7, low byte of each word: kxvalue's level 5 (code 4); the
# presence test at start-up and on the status screen (code 1, then the
# card's own code 1 back), each twice; Enter on the speed screen at level 3
# (code 2); kxvalue's level 3.
codes=$(od -An -tx1 -v "$work/card.log" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
expected_codes="03 06 06 06 06 05 05"
[ "$codes" = "$expected_codes" ] || card_fail "the codes written to 0x200: '$codes', expected '$expected_codes'"
echo "codes written to the card at 0x200: $codes"

# ---- The Linux console -------------------------------------------------------
# cardsetup on tty1, the VGA text console, with the kernel's font and with
# Lat15-Fixed16 (lat15_c: in the C locale, on the console that takes UTF-8
# as it does by default): every cell as the headless frame has it, where the font has
# the glyph, and by the stand-in rule where it does not; no cell with a
# character that the font lacks (the console would show its replacement).
boot console "kx_console"
# Nothing is typed from here: the machine's end, within its time limit.
wait_for 60 test -e "$work/console.status" || true
qemu_status=$(machine_status)
[ "$qemu_status" = 0 ] || fail "console: qemu: $qemu_status (124: the time limit)"
console_results=$(tr -d '\r' <"$work/console.results" 2>/dev/null)
console_expect() { expect_in "$console_results" "$1" "$2" "console: $3"; }
grep -q '^scenario-done' <<<"$console_results" || fail "console: the scenario did not finish"
fonts=builtin
[ -e "$disk/kx/font.psf.gz" ] && fonts="builtin lat15 lat15_c" && console_expect setfont 0 "setfont Lat15-Fixed16"
for font in $fonts; do
  for screen in status main speed; do
    console_expect "${font}_${screen}_wrong" 0 "$font font, $screen screen: cells not as drawn"
    console_expect "${font}_${screen}_missing" 0 "$font font, $screen screen: cells the font has no glyph for"
  done
  console_expect "${font}_cardsetup" 0 "$font font: cardsetup's status"
done
# The kernel's font has every glyph: nothing stands in. Lat15-Fixed16 has no
# half blocks and no circle: the panels' edges and shadows, and the speed
# screen's level marks, stand in.
for screen in status main speed; do
  console_expect "builtin_${screen}_stand_ins" 0 "builtin font, $screen screen: stand-ins"
done
if [[ $fonts == *lat15* ]]; then
  for screen in status speed; do
    for font in lat15 lat15_c; do
      count=$(value_in "$console_results" "${font}_${screen}_stand_ins")
      [ "${count:-0}" -gt 0 ] || fail "console: $font, $screen screen: no stand-ins ('$count')"
    done
  done
  echo "console with Lat15-Fixed16: cells standing in on the status screen $(value_in "$console_results" lat15_status_stand_ins), on the speed screen $(value_in "$console_results" lat15_speed_stand_ins)"
fi

if [ "$failures" -ne 0 ] || [ "${KX_VERBOSE:-}" = 1 ]; then
  echo "--- results:"
  echo "$results"
  echo "--- results with the card:"
  echo "$card_results"
  echo "--- results on the console:"
  echo "$console_results"
fi
grep '^timer_check: timer: median\|^timer_check: timer: the count\|^timer_check: game port: axes' <<<"$results" |
  sed 's/^timer_check: /  /'
echo "virtual machine test ($accel): $((SECONDS - started)) s, $failures failure(s)"
finish
