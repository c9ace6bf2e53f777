#!/usr/bin/env bash
# The Debian package that cpack -G DEB makes: lintian finds nothing to report,
# it declares its libraries, and, as root on a machine without it, apt
# installs it, the installed commands run, and removing it leaves nothing
# behind. It runs in the plain build only; skipped (77), saying why, without
# the Debian tools.
set -uo pipefail
source "$(dirname "$0")/lib.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || skip "$tool not found (Debian packages cmake, dpkg-dev, lintian)"
done
installed=
at_exit '[ -n "$installed" ] && DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kx >/dev/null 2>&1'

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack -G DEB"; exit 1; }
deb=$(ls "$work"/out/kx_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { cat "$work/cpack.log"; echo "FAIL: no kx_*.deb made"; exit 1; }

lintian --fail-on error,warning "$deb" >"$work/lintian" 2>&1
status=$?
grep -v 'running with root privileges' "$work/lintian" >"$work/tags"
check "lintian reports nothing (status $status): $(cat "$work/tags")" [ "$status" = 0 ] && [ ! -s "$work/tags" ]
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libtinfo6; do
  check "Depends names $lib: $depends" grep -q "$lib" <<<"$depends"
done
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for f in ./usr/bin/cardsetup ./usr/bin/kxvalue ./usr/bin/kxsim ./usr/share/kx/messages/fr/msg41 \
  ./usr/share/man/man1/kxsim.1.gz ./usr/share/doc/kx/copyright ./usr/share/doc/kx/changelog.gz; do
  check "the package holds $f" grep -qxF "$f" "$work/contents"
done

if [ "$(id -u)" != 0 ]; then
  echo "SKIP: not root: the package is not installed"
elif dpkg-query -W -f='${Status}' kx 2>/dev/null | grep -q 'installed'; then
  echo "SKIP: a package kx is installed on this machine already; it is left alone"
else
  installed=1
  cp "$deb" "$work/kx.deb"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$work/kx.deb" >"$work/apt.log" 2>&1
  check "apt installs the package: $(tail -n 3 "$work/apt.log")" dpkg-query -W kx
  dpkg-query -L kx >"$work/files" 2>/dev/null
  check "cardsetup --version" bash -c "/usr/bin/cardsetup --version | grep -q '^cardsetup '"
  check "kxsim --help" bash -c "/usr/bin/kxsim --help >/dev/null"
  home=$work/home
  mkdir -p "$home"
  check "kxvalue and kxsim run" bash -c "cd '$home' && HOME='$home' XDG_STATE_HOME= XDG_DATA_HOME= /usr/bin/kxvalue &&
    HOME='$home' XDG_STATE_HOME= /usr/bin/kxsim show | head -n 1 | grep -qx 'card present'"
  check "man finds the installed page" bash -c "MANWIDTH=80 man -P cat kxsim 2>/dev/null | grep -q 'kxsim - show and change'"
  if command -v tmux >/dev/null; then
    use_tmux
    t new-session -d -s deb -x 80 -y 25 -c "$home" \
      "env HOME=$home XDG_STATE_HOME= XDG_DATA_HOME= TERM=tmux-256color PATH=/usr/bin:/bin cardsetup"
    check "the installed cardsetup shows the status screen" wait_for 5 pane_shows deb 'État de la carte'
    t kill-server 2>/dev/null
  fi
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q kx >"$work/apt.log" 2>&1
  check "apt removes the package: $(tail -n 3 "$work/apt.log")" bash -c "! dpkg-query -W -f='\${Status}' kx 2>/dev/null | grep -q installed"
  installed=
  left=$(while read -r f; do [ "$f" != /. ] && [ -f "$f" ] && echo "$f"; done <"$work/files")
  check "nothing of it is left: $left" [ -z "$left" ]
  for d in /usr/share/kx /usr/libexec/kx /usr/share/doc/kx; do
    check "$d is gone" [ ! -e "$d" ]
  done
fi

finish
