#!/usr/bin/env bash
# The Debian package that cpack -G DEB makes: lintian finds nothing to report,
# it declares its libraries, its systemd unit is sound and sandboxed, and, as
# root on a machine without it, apt installs it with the unit disabled, the
# installed commands run, and purging it leaves nothing behind, not even the
# links of a unit that was enabled or the machine's settings. It runs in the plain build only; skipped (77), saying why, without
# the Debian tools.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || skip "$tool not found (Debian packages cmake, dpkg-dev, lintian)"
done
installed=
# apt-get waits for another apt or dpkg on this machine to end.
apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 -y -q)
at_exit '[ -n "$installed" ] && "${apt[@]}" purge kx >/dev/null 2>&1'

(cd "$work" && bounded 300 "cpack -G DEB" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$(ls "$work"/out/kx_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no kx_*.deb made"; exit 1; }

bounded 300 lintian lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1
status=$?
grep -v 'running with root privileges' "$work/lintian" >"$work/tags"
check "lintian reports nothing (status $status): $(cat "$work/tags")" bash -c '[ "$1" = 0 ] && [ ! -s "$2" ]' _ "$status" "$work/tags"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libtinfo6; do
  check "Depends names $lib: $depends" grep -q "$lib" <<<"$depends"
done
# SDL2 is loaded at run time for game controllers only: suggested, so that
# installing the package brings none of the desktop libraries it pulls in
# (apt installs what a package recommends).
check "Depends names no SDL2: $depends" test -z "$(grep -i sdl <<<"$depends")"
recommends=$(dpkg-deb -f "$deb" Recommends)
check "Recommends names no SDL2: $recommends" test -z "$(grep -i sdl <<<"$recommends")"
if ! "$build/kxsim" gamepads 2>&1 | grep -q 'no game controller support'; then
  suggests=$(dpkg-deb -f "$deb" Suggests)
  check "Suggests names libsdl2-2.0-0: $suggests" grep -q libsdl2-2.0-0 <<<"$suggests"
fi
unit=./usr/lib/systemd/system/kxvalue.service
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for f in ./usr/bin/cardsetup ./usr/bin/kxvalue ./usr/bin/kxsim ./usr/share/kx/messages/fr/msg41 \
  ./usr/share/man/man1/kxsim.1.gz ./usr/share/doc/kx/copyright ./usr/share/doc/kx/changelog.gz "$unit"; do
  check "the package holds $f" grep -qxF "$f" "$work/contents"
done

# The systemd unit runs the package's kxvalue on the machine's own ports.
dpkg-deb -x "$deb" "$work/root"
# The licence: the copyright file holds LICENSE's text (MIT, Debian's Expat).
copyright=$work/root/usr/share/doc/kx/copyright
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/licence"
check "the copyright file holds LICENSE's terms under License: Expat" \
  bash -c 'diff <(tail -n +5 "$1") "$2"' _ "$root/LICENSE" "$work/licence"
check "the unit starts /usr/bin/kxvalue --verbose: $(grep ExecStart "$work/root/$unit")" \
  grep -qx 'ExecStart=/usr/bin/kxvalue --verbose' "$work/root/$unit"
check "the unit sets KX_HARDWARE=direct" grep -q '^Environment=.*KX_HARDWARE=direct' "$work/root/$unit"
dpkg-deb -I "$deb" >"$work/info"
for script in postinst prerm postrm; do
  check "the package has a $script" grep -qE "^ +[0-9]+ bytes, +[0-9]+ lines +\*? *$script " "$work/info"
done
if command -v systemd-analyze >/dev/null; then
  # Before the package is installed, the unit is checked with its kxvalue
  # where the package was unpacked, without the manual page.
  sed "s|^ExecStart=/usr/bin/|ExecStart=$work/root/usr/bin/|" "$work/root/$unit" >"$work/kxvalue.service"
  bounded 60 "systemd-analyze verify" systemd-analyze verify --man=no "$work/kxvalue.service" >"$work/verify" 2>&1
  status=$?
  check "systemd-analyze verify finds nothing in the unit (status $status): $(cat "$work/verify")" \
    bash -c '[ "$1" = 0 ] && [ ! -s "$2" ]' _ "$status" "$work/verify"
  # The sandbox: the exposure that systemd-analyze security finds (0 to 10;
  # kxvalue needs root and CAP_SYS_RAWIO, which cost about 1 together).
  if systemd-analyze security --help 2>/dev/null | grep -q -- '--offline'; then
    bounded 60 "systemd-analyze security" systemd-analyze security --offline=yes "$work/kxvalue.service" >"$work/security" 2>&1
    score=$(sed -n 's/^.*Overall exposure level for [^:]*: \([0-9.]*\) .*$/\1/p' "$work/security")
    echo "systemd-analyze security: exposure ${score:-unknown}"
    check "the unit's exposure is 2.0 at most: ${score:-not found: $(tail -n 3 "$work/security")}" \
      awk -v s="$score" 'BEGIN { exit !(s != "" && s + 0 <= 2.0) }'
  else
    skip_part "this systemd-analyze has no security --offline (systemd 250 or later): the unit's sandbox is not measured"
  fi
else
  skip_part "systemd-analyze not found (Debian package systemd): the systemd unit is not verified"
fi

if [ "$(id -u)" != 0 ]; then
  skip_part "not root: the package is not installed, run and removed (as root this test does it)"
elif dpkg-query -W -f='${Status}' kx 2>/dev/null | grep -q 'installed'; then
  skip_part "a package kx is installed on this machine already; it is left alone"
else
  echo "note: as root this test installs the Debian package kx on this machine (apt-get install) and purges it at the end (apt-get purge kx)"
  installed=1
  cp "$deb" "$work/kx.deb"
  bounded 300 "apt-get install" "${apt[@]}" install "$work/kx.deb" >"$work/apt.log" 2>&1
  check "apt installs the package: $(tail -n 3 "$work/apt.log")" dpkg-query -W kx
  dpkg-query -L kx >"$work/files" 2>/dev/null
  check "cardsetup --version" bash -c "/usr/bin/cardsetup --version | grep -q '^cardsetup '"
  check "kxsim --help" bash -c "/usr/bin/kxsim --help >/dev/null"
  home=$work/home
  mkdir -p "$home"
  check "kxvalue and kxsim run" bash -c "cd '$home' && HOME='$home' XDG_STATE_HOME= XDG_DATA_HOME= /usr/bin/kxvalue &&
    HOME='$home' XDG_STATE_HOME= /usr/bin/kxsim show | head -n 1 | grep -qx 'card present'"
  check "man finds the installed page" bash -c "MANWIDTH=80 man -P cat kxsim 2>/dev/null | grep -q 'kxsim - show and change'"
  # links: the unit's links in /etc/systemd/system, one a line.
  links() { find /etc/systemd/system -name kxvalue.service 2>/dev/null; }
  check "the unit is installed" [ -f /usr/lib/systemd/system/kxvalue.service ]
  check "the unit is not enabled: $(links)" [ -z "$(links)" ]
  if command -v systemd-analyze >/dev/null; then
    bounded 60 "systemd-analyze verify" systemd-analyze verify /usr/lib/systemd/system/kxvalue.service >"$work/verify" 2>&1
    status=$?
    check "systemd-analyze verify finds nothing in the installed unit (status $status): $(cat "$work/verify")" \
      bash -c '[ "$1" = 0 ] && [ ! -s "$2" ]' _ "$status" "$work/verify"
  fi
  if command -v tmux >/dev/null; then
    use_tmux
    t new-session -d -s deb -x 80 -y 25 -c "$home" \
      "timeout --foreground -k 5 30 env HOME=$home XDG_STATE_HOME= XDG_DATA_HOME= TERM=tmux-256color PATH=/usr/bin:/bin cardsetup"
    check "the installed cardsetup shows the status screen" wait_for 5 pane_shows deb 'État de la carte'
    t kill-server 2>/dev/null
  fi
  # Enabled, as the README says, with the machine's settings saved: an
  # installation over it keeps it enabled, and the purge takes both away.
  if command -v systemctl >/dev/null; then
    bounded 60 "systemctl enable" systemctl enable kxvalue.service >"$work/enable.log" 2>&1
    check "systemctl enable kxvalue.service links it in multi-user.target.wants: $(cat "$work/enable.log")" \
      [ -L /etc/systemd/system/multi-user.target.wants/kxvalue.service ]
    bounded 300 "apt-get install --reinstall" "${apt[@]}" install --reinstall "$work/kx.deb" >"$work/apt.log" 2>&1
    check "installed again, the unit stays enabled: $(links)" [ -L /etc/systemd/system/multi-user.target.wants/kxvalue.service ]
  else
    skip_part "systemctl not found (Debian package systemd): the purge of an enabled unit is not tried"
  fi
  mkdir -p /var/lib/kx/drive_c && printf '5\014NJ' >/var/lib/kx/drive_c/KX_DATA
  bounded 300 "apt-get purge" "${apt[@]}" purge kx >"$work/apt.log" 2>&1
  check "apt removes the package: $(tail -n 3 "$work/apt.log")" bash -c "! dpkg-query -W -f='\${Status}' kx 2>/dev/null | grep -q installed"
  installed=
  left=$(while read -r f; do [ "$f" != /. ] && [ -f "$f" ] && echo "$f"; done <"$work/files")
  check "nothing of it is left: $left" [ -z "$left" ]
  check "no link to the unit is left in /etc/systemd/system: $(links)" [ -z "$(links)" ]
  for d in /usr/share/kx /usr/libexec/kx /usr/share/doc/kx /var/lib/kx; do
    check "$d is gone" [ ! -e "$d" ]
  done
fi

finish
