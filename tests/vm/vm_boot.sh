#!/usr/bin/env bash
# The Debian package on a Debian system that boots with systemd, in a
# virtual machine (qemu, emulated: no KVM), with the card at 0x200 stood in
# for as in tests/vm/vm_direct.sh (a serial port there, whose received byte
# is what the register reads and whose sent bytes, the low byte of each
# word written to 0x200, reach a host file; pnpacpi=off keeps Linux's
# serial driver off it). Three boots of one disk:
#   1. apt installs the package (the unit stays disabled); systemctl
#      enable kxvalue.service; cardsetup as root as the README says, on the
#      serial console in tmux: the speed screen's + four times and Enter
#      save level 5; reboot.
#   2. With the card: kxvalue.service writes level 5's code (3) to 0x200
#      during the boot, and nothing else is written; systemctl status shows
#      it active (exited) with status 0, its line in the journal.
#   3. Without the card: the unit still ends with status 0 (kxvalue does
#      not read the card), its line is in the journal, the boot goes on;
#      then apt purges the package, which leaves none of its files, unit
#      links or settings behind.
# Inside, tests/vm/boot_login.sh runs in root's login shell; its results
# come back on the second serial port.
#
# The Debian system (debootstrap --variant=minbase with systemd, udev and
# Debian's kernel, from the mirror of this machine's apt sources, of this
# machine's Debian release so that the package's libraries are there) is
# made once into an ext4 image, kept in BUILD/vm-cache under a name made
# from its recipe, and copied for each run: the first run downloads and
# installs about 110 packages. Needs root (debootstrap, chroot) and the
# network for that first run; exits 77 (skipped), saying why, without
# root, qemu, debootstrap, mke2fs, tmux or cpack. KX_MIRROR names another
# mirror; KX_KEEP=1 keeps the work folder.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
started=$SECONDS

[ "$(id -u)" = 0 ] || skip "not root: debootstrap needs root to make the Debian system"
for tool in qemu-system-x86_64:qemu-system-x86 debootstrap:debootstrap mke2fs:e2fsprogs cpack:cmake dpkg-deb:dpkg; do
  command -v "${tool%%:*}" >/dev/null || skip "${tool%%:*} not found (Debian package ${tool#*:})"
done
[ "$(dpkg --print-architecture)" = amd64 ] || skip "the package is for $(dpkg --print-architecture), the virtual machine an amd64 PC"
use_tmux

# ---- The Debian system, made once -------------------------------------------
suite=bookworm
# shellcheck disable=SC1091
os_id=$(. /etc/os-release 2>/dev/null && echo "${ID:-}:${VERSION_CODENAME:-}")
[ "${os_id%%:*}" = debian ] && [ -n "${os_id#*:}" ] && suite=${os_id#*:}
# The first mirror that this machine's apt sources name for the release.
host_mirror() {
  {
    grep -hE "^deb +(\[[^]]*\] +)?[a-z]+://[^ ]+ +$suite( |\$)" /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -E 's/^deb +(\[[^]]*\] +)?([^ ]+).*/\2/'
    awk -v s="$suite" '/^URIs:/ { u = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == s && u != "") print u } /^$/ { u = "" }' \
      /etc/apt/sources.list.d/*.sources 2>/dev/null
  } | head -n 1
}
mirror=${KX_MIRROR:-$(host_mirror)}
mirror=${mirror:-http://deb.debian.org/debian}
packages=systemd-sysv,udev,linux-image-amd64

# make_image FOLDER: root.img (ext4), vmlinuz and initrd in FOLDER. Root
# logs in on the serial console by itself, and its login shell runs
# /mnt/kx/login.sh from the test's disk (/dev/vdb) when there is one.
make_image() {
  local dir=$1 tree=$1/tree
  mkdir -p "$dir" || return 1
  timeout -k 30 1200 debootstrap --variant=minbase --include="$packages" "$suite" "$tree" "$mirror" \
    >"$dir/debootstrap.log" 2>&1 || return 1
  echo kxvm >"$tree/etc/hostname"
  printf '/dev/vda / ext4 rw,errors=remount-ro 0 1\n/dev/vdb /mnt/kx ext2 ro,nofail 0 0\n' >"$tree/etc/fstab"
  mkdir -p "$tree/mnt/kx" "$tree/etc/systemd/system/serial-getty@ttyS0.service.d"
  printf '[Service]\nExecStart=\nExecStart=-/sbin/agetty --autologin root --noclear --keep-baud 115200 - $TERM\n' \
    >"$tree/etc/systemd/system/serial-getty@ttyS0.service.d/autologin.conf"
  chroot "$tree" passwd -d root >/dev/null || return 1
  printf '[ -r /mnt/kx/login.sh ] && . /mnt/kx/login.sh\n' >>"$tree/root/.profile"
  rm -f "$tree"/var/cache/apt/archives/*.deb
  cp "$tree"/boot/vmlinuz-* "$dir/vmlinuz" && cp "$tree"/boot/initrd.img-* "$dir/initrd" || return 1
  truncate -s 2G "$dir/root.img" && mke2fs -q -F -t ext4 -L kxroot -d "$tree" "$dir/root.img" || return 1
}
# unmount_under FOLDER: whatever a failed debootstrap left mounted in it.
unmount_under() {
  awk -v d="$1/" 'index($2, d) == 1 { print $2 }' /proc/mounts | sort -r | while read -r m; do umount -l "$m"; done
}

cache_root=$build/vm-cache
mkdir -p "$cache_root"
recipe=$({
  echo "$suite $packages"
  declare -f make_image
} | sha256sum | cut -c 1-16)
cache=$cache_root/debian-$suite-$recipe
exec {lock}>"$cache_root/lock"
flock -w 1500 "$lock" || skip "another run holds $cache_root/lock"
if [ -f "$cache/root.img" ]; then
  echo "the Debian system: $cache (made before)"
else
  made=$SECONDS
  # Other recipes' images are of no more use (each is about 1 GB), nor is
  # what a run that was stopped left half made.
  for old in "$cache_root"/debian-*; do
    [ -e "$old" ] || continue
    unmount_under "$old"
    grep -qF " $old/" /proc/mounts || rm -rf --one-file-system "$old"
  done
  echo "note: making the Debian system ($suite from $mirror; a few minutes, once)"
  if ! make_image "$cache.new"; then
    tail -n 20 "$cache.new/debootstrap.log" 2>/dev/null
    unmount_under "$cache.new"
    echo "FAIL: the Debian system could not be made (debootstrap's log above)"
    exit 1
  fi
  unmount_under "$cache.new"
  grep -qF " $cache.new/" /proc/mounts || rm -rf --one-file-system "$cache.new/tree"
  mv "$cache.new" "$cache"
  echo "the Debian system: made in $((SECONDS - made)) s, in $cache"
fi

# ---- This run's disks -------------------------------------------------------
(cd "$work" && bounded 300 "cpack -G DEB" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$(ls "$work"/out/kx_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no kx_*.deb made"; exit 1; }
mkdir "$work/payload"
cp "$deb" "$work/payload/kx.deb"
cp "$root/tests/vm/boot_login.sh" "$work/payload/login.sh"
mke2fs -q -F -t ext2 -d "$work/payload" "$work/payload.img" 32M >"$work/mke2fs.log" 2>&1 ||
  { cat "$work/mke2fs.log"; echo "FAIL: the test's disk could not be made"; exit 1; }
cp --sparse=always "$cache/root.img" "$work/root.img" || { echo "FAIL: copying $cache/root.img"; exit 1; }
flock -u "$lock"

# ---- The machine, on a serial console in tmux -------------------------------
# boot NAME STEP LIMIT QEMU_ARGS...: boots the disk in tmux session NAME,
# its console in that pane (and $work/NAME.console), its results in
# $work/NAME.results, its end in $work/NAME.status, within LIMIT seconds.
boot() {
  local name=$1 step=$2 limit=$3
  shift 3
  cat >"$work/$name.sh" <<SH
while [ ! -e "$work/$name.go" ]; do sleep 0.05; done
timeout --foreground -k 5 $limit qemu-system-x86_64 -accel tcg -m 512 -kernel "$cache/vmlinuz" -initrd "$cache/initrd" \\
  -append "root=/dev/vda rw console=ttyS0 quiet panic=-1 pnpacpi=off kx_step=$step" \\
  -drive file="$work/root.img",format=raw,if=virtio -drive file="$work/payload.img",format=raw,if=virtio,readonly=on \\
  -nographic -no-reboot -monitor none -serial stdio -serial file:"$work/$name.results" $*
echo \$? >"$work/$name.status"
sleep 3600
SH
  vm=$name
  vm_started=$SECONDS
  t new-session -d -s "$name" -x 80 -y 25 "bash $work/$name.sh"
  t pipe-pane -t "$name" -o "cat >>$work/$name.console"
  touch "$work/$name.go"
}
# The machine's end, within its limit: its status (124: the time limit).
machine_status() {
  wait_for "$1" test -e "$work/$vm.status"
  cat "$work/$vm.status" 2>/dev/null || echo "still running"
}
# card NAME: a card at 0x200 for the next boot, its writes in $work/NAME.log:
# the stand-in's received byte 0xFE makes it answer its presence test.
card() {
  mkfifo "$work/$1.in" "$work/$1.out"
  # Each end of the pipe waits for the machine to open it: bounded like it.
  timeout -k 5 900 sh -c "printf '\\376' >'$work/$1.in'" &
  timeout -k 5 900 cat "$work/$1.out" >"$work/$1.log" &
  card_args="-chardev pipe,id=card,path=$work/$1 -device isa-serial,iobase=0x200,irq=5,chardev=card"
}
codes() { od -An -tx1 -v "$work/$1.log" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
source "$root/tests/vm/vm_console.sh"
results_of() { tr -d '\r' <"$work/$1.results" 2>/dev/null; }
# value NAME RESULT: the values of result line RESULT of boot NAME.
value() { results_of "$1" | sed -n "s/^$2 //p" | head -n 1; }
expect() { # boot, result, expected value, what
  local got
  got=$(value "$1" "$2")
  [ "$got" = "$3" ] || fail "$1: $4: got '$got', expected '$3'"
}
timing=

# ---- Boot 1: install, enable, cardsetup -------------------------------------
card card1
boot install install 600 "$card_args"
if shows "cardsetup begins" 500 && shows "présente" 60; then
  # The status screen finds the card; Escape, then the speed screen, whose
  # level starts at 1 (no settings file yet): + four times, Enter saves 5.
  t send-keys -t "$vm" Escape
  shows "Choisissez une rubrique" 10 || fail "install: Escape on the status screen: no main menu"
  t send-keys -t "$vm" Down Down Enter
  if shows "Niveau choisi pour la carte" 30; then
    for _ in 1 2 3 4; do
      before=$(colours)
      t send-keys -t "$vm" +
      wait_change "$before" || fail "install: + on the speed screen changed nothing"
    done
    t send-keys -t "$vm" Enter
    shows "Choisissez une rubrique" 10 || fail "install: Enter on the speed screen: no main menu"
  else
    fail "install: the speed screen did not open (item 3 with the card present)"
    show
  fi
  t send-keys -t "$vm" Escape
  shows "cardsetup ended with 0" 10 || {
    fail "install: Escape on the main menu: cardsetup did not end with 0"
    show
  }
else
  fail "install: cardsetup's status screen with the card present did not come up"
  show
fi
status=$(machine_status 120)
timing="$timing install $((SECONDS - vm_started)) s,"
[ "$status" = 0 ] || fail "install: qemu: $status (124: the time limit)"
expect install apt 0 "apt-get install ./kx.deb"
expect install enabled_after_install disabled "systemctl is-enabled right after the installation"
expect install enable 0 "systemctl enable kxvalue.service"
expect install cardsetup 0 "cardsetup's status"
expect install settings_file " 53 12 78 74" "/var/lib/kx/drive_c/KX_DATA after cardsetup (level 5, hot-key pair 1)"
# Enter on the speed screen at level 5 writes its code: 4 XOR 7.
[ "$(codes card1 | awk '{ print $NF }')" = 03 ] ||
  fail "install: the last code cardsetup wrote to 0x200: '$(codes card1)', expected 03 last"
t kill-session -t install 2>/dev/null
wait

# The unit's outcome in the journal: kxvalue's one line.
verbose_line='level 5 set from /var/lib/kx/drive_c'
journal_line() { results_of "$1" | sed -n 's/^journal //p' | grep -E "$verbose_line"; }
# unit_ran NAME: systemd and the journal of boot NAME say that the unit ran
# and ended with status 0.
unit_ran() {
  local name=$1
  expect "$name" system running "systemctl is-system-running (the boot went on)"
  for property in ActiveState=active SubState=exited Result=success ExecMainStatus=0; do
    results_of "$name" | grep -qx "show $property" || fail "$name: kxvalue.service: no $property: $(results_of "$name" | sed -n 's/^show //p' | paste -sd ' ')"
  done
  results_of "$name" | grep -q '^status .*Active: active (exited)' || fail "$name: systemctl status does not say active (exited)"
  results_of "$name" | grep -q '^status .*ExecStart=/usr/bin/kxvalue --verbose (code=exited, status=0/SUCCESS)' ||
    fail "$name: systemctl status does not show kxvalue --verbose ended with status 0"
  [ -n "$(journal_line "$name")" ] || fail "$name: kxvalue's line is not in the journal"
  echo "$name: journal: $(results_of "$name" | sed -n 's/^journal //p' | paste -sd '|')"
}

# ---- Boot 2: the card at 0x200 ------------------------------------------------
card card2
boot card card 300 "$card_args"
status=$(machine_status 300)
timing="$timing card $((SECONDS - vm_started)) s,"
[ "$status" = 0 ] || fail "card: qemu: $status (124: the time limit)"
wait
results_of card | grep -qx step-done || fail "card: the login shell's step did not finish"
unit_ran card
# kxvalue at boot, level 5: code 4 XOR 7, and nothing else written.
[ "$(codes card2)" = 03 ] || fail "card: the codes written to 0x200 during the boot: '$(codes card2)', expected 03"
t kill-session -t card 2>/dev/null

# ---- Boot 3: no card ----------------------------------------------------------
boot nocard nocard 300
status=$(machine_status 300)
timing="$timing no card $((SECONDS - vm_started)) s"
[ "$status" = 0 ] || fail "nocard: qemu: $status (124: the time limit)"
results_of nocard | grep -qx step-done || fail "nocard: the login shell's step did not finish"
unit_ran nocard
# Then apt purges the package: none of its files, links or settings stay,
# dpkg knows it as not installed, systemd knows no such unit.
expect nocard purge 0 "apt-get purge kx"
expect nocard purge_left nothing "what the purge left of the package"
case $(value nocard dpkg_state) in
un | pn | unknown-to-dpkg) ;;
*) fail "nocard: dpkg-query's state of kx after the purge: '$(value nocard dpkg_state)', expected un or pn" ;;
esac
case $(value nocard enabled_after_purge) in
not-found | *"No such file or directory"*) ;;
*) fail "nocard: systemctl is-enabled after the purge: '$(value nocard enabled_after_purge)', expected not found" ;;
esac
echo "nocard: after the purge: left $(value nocard purge_left), dpkg $(value nocard dpkg_state), is-enabled: $(value nocard enabled_after_purge)"
echo "card: systemd-analyze security kxvalue.service: $(value card security | sed "s/^.*: //")"

if [ "$failures" -ne 0 ] || [ "${KX_VERBOSE:-}" = 1 ]; then
  for name in install card nocard; do
    echo "--- results of $name:"
    results_of "$name"
  done
fi
echo "boots: $timing"
echo "virtual machine boot test (tcg): $((SECONDS - started)) s, $failures failure(s)"
finish
