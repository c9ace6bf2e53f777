#!/usr/bin/env bash
# cmake --install to a fresh prefix, used as a newcomer would: the files are
# where the manual pages say (the systemd unit only under /usr or /usr/local), each page renders without a warning, and the
# installed cardsetup started from the home folder in a terminal (tmux) shows
# the status screen with its texts, in the message set of KX_MESSAGES, with
# the stand-ins for hotoff and kxhot only where no real ones are found.
set -uo pipefail
source "$(dirname "$0")/../support/lib.sh"
prefix=$work/prefix

bounded 120 "cmake --install" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
# The list of what was installed, taken before anything else installs from
# the same build folder.
cp "$build/install_manifest.txt" "$work/manifest"
for f in bin/cardsetup bin/kxvalue bin/kxsim libexec/kx/cardsetup share/kx/bin/hotoff share/kx/bin/kxhot \
  share/man/man1/cardsetup.1.gz share/man/man1/kxvalue.1.gz share/man/man1/kxsim.1.gz share/doc/kx/copyright; do
  check "$f installed" [ -f "$prefix/$f" ]
done
# The systemd unit only where systemd reads system units: under /usr or
# /usr/local (here into a staging folder), naming that prefix's kxvalue; not
# under any other prefix, which the installation says.
check "no systemd unit under a prefix that systemd does not read" [ ! -e "$prefix/lib/systemd" ]
check "the installation says that the unit is not installed" grep -q 'Not installed: lib/systemd/system/kxvalue.service' "$work/install.log"
DESTDIR=$work/stage bounded 120 "cmake --install (DESTDIR, /usr/local)" cmake --install "$build" --prefix /usr/local \
  >"$work/stage.log" 2>&1 || { cat "$work/stage.log"; fail "cmake --install with DESTDIR and --prefix /usr/local"; }
unit=$work/stage/usr/local/lib/systemd/system/kxvalue.service
check "under /usr/local the unit is installed, and starts /usr/local/bin/kxvalue: $(grep ExecStart "$unit" 2>&1)" \
  grep -qx 'ExecStart=/usr/local/bin/kxvalue --verbose' "$unit"
for set in fr en; do
  check "message set $set installed whole" \
    [ "$(ls "$prefix/share/kx/messages/$set" | wc -l)" = "$(ls "$build/messages/$set" | wc -l)" ]
done
check "the message sets are the only folders in share/kx/messages" \
  [ "$(ls "$prefix/share/kx/messages")" = "$(printf 'en\nfr')" ]

if command -v man >/dev/null; then
  for page in cardsetup kxvalue kxsim; do
    MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$prefix/share/man/man1/$page.1.gz" >"$work/page" 2>"$work/page.err"
    check "man -l $page.1 renders without warnings: $(cat "$work/page.err")" [ ! -s "$work/page.err" ]
    for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES 'EXIT STATUS' EXAMPLES; do
      check "$page.1 has $section" grep -q "^$section" "$work/page"
    done
  done
else
  skip_part "man not found (Debian package man-db): the pages are not rendered"
fi

export HOME=$work/home XDG_DATA_HOME= XDG_STATE_HOME= XDG_CONFIG_HOME=
# A locale that chooses the French set, whatever the caller's.
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES
mkdir -p "$HOME" "$work/driver"
plain_path=/usr/local/bin:/usr/bin:/bin
"$prefix/bin/cardsetup" --help >"$work/out" 2>&1
check "the installed cardsetup --help exits 0" grep -q '^usage: cardsetup' "$work/out"
(cd "$HOME" && KX_MESSAGES=xx "$prefix/bin/cardsetup" >"$work/out" 2>"$work/err")
status=$?
check "KX_MESSAGES=xx is refused with status 2 ($status)" [ "$status" = 2 ]
check "KX_MESSAGES=xx: one line naming the sets" grep -qx 'cardsetup: KX_MESSAGES=xx: no such message set (en, fr) or folder' "$work/err"
# A value's control bytes are shown as escapes, never sent to the terminal.
(cd "$HOME" && KX_MESSAGES=$'x\e]2;T\a\\n\ny' timeout -k 1 10 "$prefix/bin/cardsetup" >"$work/out" 2>"$work/err")
check "KX_MESSAGES with control bytes: shown as escapes in one line: $(od -c "$work/err" | head -n 3)" \
  [ "$(cat "$work/err")" = 'cardsetup: KX_MESSAGES=x\e]2;T\x07\\n\ny: no such message set (en, fr) or folder' ]

# The message set from the locale, as gettext picks a language, KX_MESSAGES
# above all, in the installed command and in the run command: each with a
# stand-in program that prints the folder it was given. The run command runs
# in a copy of the source tree's scripts, with stand-ins for the build (cmake,
# the package check) and for its pause. The settings of each row (env -i:
# nothing else) # set.
cp -a "$prefix" "$work/probe"
printf '#!/bin/sh\nbasename "$KX_MESSAGE_FOLDER"\n' >"$work/probe/libexec/kx/cardsetup"
tree=$work/tree
mkdir -p "$tree/scripts/lib" "$tree/cmake" "$tree/build/run/messages/en" "$tree/build/run/messages/fr" "$work/stubs"
cp "$root/scripts/run-cardsetup.sh" "$tree/scripts/"
cp "$root/cmake/cardsetup.sh.in" "$tree/cmake/"
echo 'kx_install() { return 0; }' >"$tree/scripts/lib/install.sh"
printf '#!/bin/sh\nexit 0\n' >"$work/stubs/cmake"
cp "$work/stubs/cmake" "$work/stubs/sleep"
printf '#!/bin/sh\nbasename "$PWD"\n' >"$tree/build/run/cardsetup"
chmod +x "$work/stubs/cmake" "$work/stubs/sleep" "$tree/build/run/cardsetup"
mkdir -p "$HOME/own-set"
while IFS='#' read -r settings want; do
  # shellcheck disable=SC2086
  got=$(cd "$HOME" && env -i PATH="$plain_path" $settings "$work/probe/bin/cardsetup" 2>&1)
  check "the installed command's message set with '$settings' is '$got', expected $want" [ "$got" = "$want" ]
  # shellcheck disable=SC2086
  got=$(cd "$HOME" && env -i PATH="$work/stubs:$plain_path" $settings bash "$tree/scripts/run-cardsetup.sh" </dev/null 2>&1 |
    tail -n 1)
  check "the run command's message set with '$settings' is '$got', expected $want" [ "$got" = "$want" ]
done <<'EOF_TABLE'
#fr
LANG=C.UTF-8#fr
LANG=en_US.UTF-8#en
LANG=en#en
LANG=en@quot#en
LANG=fr_CA.ISO-8859-1#fr
LANG=de_DE.UTF-8#fr
LANG=eo.UTF-8#fr
LANG=english#fr
LC_MESSAGES=en_GB.UTF-8 LANG=fr_FR.UTF-8#en
LC_ALL=fr_FR.UTF-8 LC_MESSAGES=en_GB.UTF-8 LANG=en_US.UTF-8#fr
LC_ALL= LANG=en_US.UTF-8#en
LANGUAGE=en LANG=de_DE.UTF-8#en
LANGUAGE=de:nl:en_GB:fr LANG=de_DE.UTF-8#en
LANGUAGE=de:fr_BE:en LANG=en_US.UTF-8#fr
LANGUAGE=de:nl LANG=en_US.UTF-8#en
LANGUAGE=en LANG=C#fr
LANGUAGE=en LC_ALL=POSIX LANG=fr_FR.UTF-8#fr
LANGUAGE=en#fr
LANGUAGE=en LANG=C.UTF-8#en
LANGUAGE=*:en LANG=de_DE.UTF-8#en
KX_MESSAGES=fr LANG=en_US.UTF-8 LANGUAGE=en#fr
KX_MESSAGES=en LANG=fr_FR.UTF-8#en
KX_MESSAGES=./own-set LANG=fr_FR.UTF-8#own-set
EOF_TABLE
(cd "$HOME" && env -i PATH="$work/stubs:$plain_path" KX_MESSAGES=xx bash "$tree/scripts/run-cardsetup.sh" \
  </dev/null >/dev/null 2>"$work/err")
status=$?
check "the run command refuses KX_MESSAGES=xx with status 2 ($status) in one line: $(cat "$work/err")" \
  bash -c '[ "$1" = 2 ] && [ "$(cat "$2")" = "run-cardsetup: KX_MESSAGES=xx: no such message set (en, fr) or folder" ]' \
  _ "$status" "$work/err"

if ! command -v tmux >/dev/null; then
  [ "$failures" = 0 ] && skip "tmux not found (Debian package tmux): the installed cardsetup is not started"
  finish
fi
use_tmux

# start NAME ENV...: the installed command in an 80x25 pane, from the home
# folder, with only the system's folders and the prefix on PATH.
start() {
  local name=$1
  shift
  t new-session -d -s "$name" -x 80 -y 25 -c "$HOME" \
    "timeout --foreground -k 5 60 env TERM=tmux-256color PATH=$prefix/bin:$plain_path $* sh -c 'cardsetup 2>$work/$name.err; echo status=\$? >$work/$name.status'"
}
shows() { wait_for 10 pane_shows "$@"; }  # name, text: until the pane shows it
leave() {  # name: two Escapes, then the status
  local i
  t send-keys -t "$1" Escape
  sleep 0.3
  t send-keys -t "$1" Escape
  for i in $(seq 1 50); do
    [ -s "$work/$1.status" ] && break
    sleep 0.1
  done
  cat "$work/$1.status" 2>/dev/null
}

start fr
check "French: the status screen with its texts" shows fr 'État de la carte'
check "French: the card's status" pane_shows fr 'présente'
pane_shows fr 'FILE ERROR' && fail "French: FILE ERROR on the screen"
check "French: Escape twice ends it with status 0" [ "$(leave fr)" = status=0 ]
check "French: nothing on stderr (the stand-ins ran): $(cat "$work/fr.err")" [ ! -s "$work/fr.err" ]

start en KX_MESSAGES=en
check "English: the status screen with its texts" shows en 'Adapter status'
leave en >/dev/null

# An argument that it does not know (a boot script's "start") is named and
# ignored: the command still starts the program in its message folder.
t new-session -d -s args -x 80 -y 25 -c "$HOME" \
  "timeout --foreground -k 5 60 env TERM=tmux-256color PATH=$prefix/bin:$plain_path sh -c 'cardsetup start 2>$work/args.err; echo status=\$? >$work/args.status'"
check "an ignored argument: the status screen with its texts" shows args 'État de la carte'
check "an ignored argument: Escape twice ends it with status 0" [ "$(leave args)" = status=0 ]
check "an ignored argument: named in one line: $(cat "$work/args.err")" \
  grep -qx 'cardsetup: argument "start" ignored (it takes none but -h, --help, --version, --show, --level or --hotkey)' "$work/args.err"

# A real hotoff on PATH is the one run; a message folder of one's own and a
# relative KX_DRIVE_C are the home folder's.
cp -r "$prefix/share/kx/messages/en" "$HOME/mine"
printf '#!/bin/sh\necho "$PWD" >%s/driver/ran\n' "$work" >"$work/driver/hotoff"
cp "$work/driver/hotoff" "$work/driver/kxhot"
chmod +x "$work/driver/hotoff" "$work/driver/kxhot"
t new-session -d -s real -x 80 -y 25 -c "$HOME" \
  "timeout --foreground -k 5 60 env TERM=tmux-256color PATH=$prefix/bin:$work/driver:$plain_path KX_DRIVE_C=drive KX_MESSAGES=./mine sh -c 'cardsetup; echo status=\$? >$work/real.status'"
check "own driver and messages: the status screen" shows real 'Adapter status'
leave real >/dev/null
check "own driver: the real hotoff ran, in the root folder" grep -qx "/" "$work/driver/ran"
check "a relative KX_DRIVE_C is taken from the starting folder" [ -d "$HOME/drive" ]

# The README's uninstalling commands, with this prefix and its manifest, leave
# nothing of the installation, and a user's drive C inside it (as in
# ~/.local/share/kx/drive_c) where it was.
uninstall_prefix() {
  mkdir -p "$prefix/share/kx/drive_c"
  touch "$prefix/share/kx/drive_c/KX_DATA"
  sed -n '/^### Uninstalling$/,/^## /p' "$root/README.md" | sed -n '/^```sh$/,/^```$/p' | grep -v '^```' |
    sed "s|build/rel/install_manifest.txt|$work/manifest|; s|~/.local|$prefix|" >"$work/uninstall.sh"
  check "the README has the uninstalling commands" grep -q manifest "$work/uninstall.sh"
  (bash -e "$work/uninstall.sh")
  check "uninstalling leaves the user's drive C" [ -f "$prefix/share/kx/drive_c/KX_DATA" ]
  rm -r "$prefix/share/kx/drive_c"
  [ -d "$prefix/share/kx" ] && rmdir "$prefix/share/kx" 2>/dev/null
  check "uninstalling leaves nothing of the installation: $(find "$prefix" -mindepth 1 | head -n 5 | paste -sd ' ')" \
    bash -c 'cd "$1" && [ -z "$(find . -mindepth 1 -not -type d)" ] && [ -z "$(find . -mindepth 1 -path "*kx*")" ]' _ "$prefix"
}
uninstall_prefix

finish
