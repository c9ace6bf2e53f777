# shellcheck shell=bash
# What root's login shell on the serial console (ttyS0) of the Debian
# virtual machine of tests/vm/vm_boot.sh runs, from the test's own disk
# (/mnt/kx): the step that the kernel's command line names (kx_step=...).
# Results go to the second serial port (ttyS1), one "name values..." line
# each; the lines written on the console mark where each step starts and
# ends.
#   install  the package with apt, the unit enabled as the README says,
#            cardsetup as root as the README says (the test types its
#            keys), then a reboot;
#   card, nocard
#            what systemd and the journal say of kxvalue.service in this
#            boot; nocard then purges the package and looks for what it
#            left; then the machine is powered off.
kx_step=
for word in $(cat /proc/cmdline); do
  case $word in kx_step=*) kx_step=${word#kx_step=} ;; esac
done
if [ -n "$kx_step" ]; then
  result() { echo "$*" >/dev/ttyS1; }
  export TERM=tmux-256color LANG=C.UTF-8
  stty rows 25 cols 80
  # Every start-up job done, kxvalue.service's among them.
  systemctl is-system-running --wait >/dev/null 2>&1
  result system "$(systemctl is-system-running)"
  systemctl list-units --failed --plain --no-legend --no-pager | sed 's/^/failed_unit /' >/dev/ttyS1
  case $kx_step in
  install)
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q /mnt/kx/kx.deb >/tmp/apt.log 2>&1
    result apt $?
    grep -v "Reading database" /tmp/apt.log | tail -n 3 | sed 's/^/apt_log /' >/dev/ttyS1
    result enabled_after_install "$(systemctl is-enabled kxvalue.service 2>&1)"
    systemctl enable kxvalue.service >/dev/null 2>&1
    result enable $?
    echo "cardsetup begins"
    KX_HARDWARE=direct cardsetup
    status=$?
    echo "cardsetup ended with $status"
    result cardsetup $status
    result settings_file "$(od -An -tu1 /var/lib/kx/drive_c/KX_DATA | tr -s ' ')"
    result step-done
    systemctl reboot
    ;;
  card | nocard)
    systemctl show -p ActiveState -p SubState -p Result -p ExecMainStatus kxvalue.service | sed 's/^/show /' >/dev/ttyS1
    SYSTEMD_COLORS=0 systemctl status --no-pager --full kxvalue.service | sed 's/^/status /' >/dev/ttyS1
    journalctl -b -u kxvalue.service -o cat --no-pager | sed 's/^/journal /' >/dev/ttyS1
    result security "$(systemd-analyze security --no-pager kxvalue.service 2>&1 | tail -n 1)"
    if [ "$kx_step" = nocard ]; then
      DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kx >/tmp/apt.log 2>&1
      result purge $?
      grep -v "Reading database" /tmp/apt.log | tail -n 3 | sed 's/^/purge_log /' >/dev/ttyS1
      left=$({
        ls -d /usr/bin/cardsetup /usr/bin/kxvalue /usr/bin/kxsim /usr/lib/systemd/system/kxvalue.service /var/lib/kx
        find /etc/systemd/system /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked -name 'kxvalue*'
      } 2>/dev/null | paste -sd ' ')
      result purge_left "${left:-nothing}"
      state=$(dpkg-query -W -f='${db:Status-Abbrev}' kx 2>/dev/null | tr -d ' ')
      result dpkg_state "${state:-unknown-to-dpkg}"
      result enabled_after_purge "$(systemctl is-enabled kxvalue.service 2>&1)"
    fi
    result step-done
    systemctl poweroff
    ;;
  esac
fi
