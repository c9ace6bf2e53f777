# What runs inside the virtual machine, as root, with the serial console
# (ttyS0) as the controlling terminal. Results go to the second serial port
# (ttyS1), one "name values..." line each, for tests/vm/vm_direct.sh to check;
# the lines written on the console mark where each step starts and ends.
result() { echo "$*" >/dev/ttyS1; }
. /kx/env
export PATH=/kx/bin:/bin:/sbin:/usr/bin:/usr/sbin HOME=/root LANG=C.UTF-8 TERM
export KX_HARDWARE=direct KX_DRIVE_C=/kx/c KX_SIM_FILE=/tmp/sim
stty rows 25 cols 80
cd /kx/messages

# cardsetup on the Linux console (kx_console; tty1, the VGA text console)
# on the simulated PC, first with the kernel's own font, then with a font of
# Debian's console-setup, in C.UTF-8 and in C (the console takes UTF-8
# whatever the locale): its cells, read back through /dev/vcsu1 and
# /dev/vcsa1, against the frames of the same screens drawn headless
# (/kx/frames.bin: 0 the status screen, 1 the main menu, 4 the speed screen).
if grep -qw kx_console /proc/cmdline; then
  export KX_HARDWARE=sim TERM=linux
  # Waits for the text on the console (and a moment for the rest of its
  # frame), then compares the console with the frame.
  compare() {
    console_cells wait 1 "$1" 30 >/tmp/shown || {
      result "$4_$3_timeout"
      sed "s/^/$4_$3_shown: /" /tmp/shown >/dev/ttyS1
    }
    sleep 1
    console_cells check 1 /kx/frames.bin "$2" "$4_$3" >/dev/ttyS1
  }
  for font in builtin lat15 lat15_c; do
    if [ "$font" = lat15 ]; then
      [ -e /kx/font.psf.gz ] || break
      setfont -C /dev/tty1 /kx/font.psf.gz
      result setfont $?
    fi
    [ "$font" = lat15_c ] && export LANG=C
    rm -f "$KX_SIM_FILE"
    echo "cardsetup on tty1 ($font font)"
    setsid -c sh -c 'exec cardsetup 2>/dev/null' </dev/tty1 >/dev/tty1 &
    compare "Appuyez sur" 0 status "$font"
    console_cells type /dev/tty1 "$(printf '\033')"
    compare "Choisissez une rubrique" 1 main "$font"
    for key in P P "$(printf '\r')"; do
      sleep 0.3
      console_cells type /dev/tty1 "$key"
    done
    compare "Niveau choisi pour la carte" 4 speed "$font"
    console_cells type /dev/tty1 "$(printf '\033')"
    sleep 0.5
    console_cells type /dev/tty1 "$(printf '\033')"
    wait
    result "${font}_cardsetup" $?
  done
  exit 0
fi

# A machine with a card at 0x200 (kx_card; a serial port there, whose
# received byte is what the register reads): kxvalue, cardsetup
# (tests/vm/vm_direct.sh types its keys), then kxvalue again.
if grep -qw kx_card /proc/cmdline; then
  kxvalue </dev/null >/tmp/out 2>/tmp/err
  result kxvalue_first $? "$(wc -c </tmp/out)" "$(wc -c </tmp/err)"
  echo "cardsetup begins"
  cardsetup
  status=$?
  echo "cardsetup ended with $status"
  result cardsetup $status
  result settings_file "$(od -An -tu1 "$KX_DRIVE_C/KX_DATA" | tr -s ' ')"
  kxvalue </dev/null >/tmp/out 2>/tmp/err
  result kxvalue_again $? "$(wc -c </tmp/out)" "$(wc -c </tmp/err)"
  exit 0
fi

# The interval timer and the game port through the programs' own code.
timer_check >/tmp/timer 2>&1
result timer_check $?
sed 's/^/timer_check: /' /tmp/timer >/dev/ttyS1

# kxvalue with a settings file, as root.
kxvalue </dev/null >/tmp/out 2>/tmp/err
result kxvalue_root $? "$(wc -c </tmp/out)" "$(wc -c </tmp/err)"

# As a user without port access: the one-line refusal, with the console as
# the controlling terminal so that anything sent to the screen would show.
for program in kxvalue cardsetup; do
  echo "refusal $program begins"
  as_user "$program" >/tmp/out 2>/tmp/err
  status=$?
  echo "refusal $program ends"
  result refusal_$program $status "$(wc -c </tmp/out)" "$(wc -l </tmp/err)"
  sed "s/^/refusal_${program}_stderr: /" /tmp/err >/dev/ttyS1
done

# A user other than root with CAP_SYS_RAWIO gets the ports.
as_user --rawio kxvalue </dev/null >/tmp/out 2>/tmp/err
result kxvalue_rawio $? "$(wc -c </tmp/out)" "$(wc -c </tmp/err)"
sed 's/^/kxvalue_rawio_stderr: /' /tmp/err >/dev/ttyS1

# cardsetup on the console; tests/vm/vm_direct.sh types the keys.
stty -g >/tmp/stty.before
echo "cardsetup begins"
cardsetup
status=$?
stty -g >/tmp/stty.after
echo "cardsetup ended with $status"
result cardsetup $status
cmp -s /tmp/stty.before /tmp/stty.after
result terminal_modes_given_back $?
result settings_file "$(od -An -tu1 "$KX_DRIVE_C/KX_DATA" | tr -s ' ')"
[ -e "$KX_SIM_FILE" ]
result sim_file_made $?
