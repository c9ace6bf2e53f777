#!/usr/bin/env bash
# cmake --install to a fresh prefix, used as a newcomer would: the files are
# where the manual pages say, each page renders without a warning, and the
# installed cardsetup started from the home folder in a terminal (tmux) shows
# the status screen with its texts, in the message set of KX_MESSAGES, with
# the stand-ins for hotoff and kxhot only where no real ones are found.
set -uo pipefail
build=$(cd "${1:?usage: install_prefix.sh BUILD_DIR}" && pwd)
work=$(mktemp -d)
socket="kx-install-test-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
fail=0
check() {  # what, condition...
  local what=$1
  shift
  "$@" || { echo "FAIL: $what"; fail=1; }
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }
for f in bin/cardsetup bin/kxvalue bin/kxsim libexec/kx/cardsetup share/kx/bin/hotoff share/kx/bin/kxhot \
  share/man/man1/cardsetup.1.gz share/man/man1/kxvalue.1.gz share/man/man1/kxsim.1.gz share/doc/kx/copyright; do
  check "$f installed" [ -f "$prefix/$f" ]
done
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
  echo "note: man not found (Debian package man-db): the pages are not rendered"
fi

export HOME=$work/home XDG_DATA_HOME= XDG_STATE_HOME= XDG_CONFIG_HOME=
mkdir -p "$HOME" "$work/driver"
plain_path=/usr/local/bin:/usr/bin:/bin
"$prefix/bin/cardsetup" --help >"$work/out" 2>&1
check "the installed cardsetup --help exits 0" grep -q '^usage: cardsetup' "$work/out"
(cd "$HOME" && KX_MESSAGES=xx "$prefix/bin/cardsetup" >"$work/out" 2>"$work/err")
status=$?
check "KX_MESSAGES=xx is refused with status 2 ($status)" [ "$status" = 2 ]
check "KX_MESSAGES=xx: one line naming the sets" grep -qx 'cardsetup: KX_MESSAGES=xx: no such message set (en, fr) or folder' "$work/err"

if ! command -v tmux >/dev/null; then
  echo "SKIP: tmux not found (Debian package tmux): the installed cardsetup is not started"
  [ "$fail" = 0 ] && exit 77
  exit 1
fi

# start NAME ENV...: the installed command in an 80x25 pane, from the home
# folder, with only the system's folders and the prefix on PATH.
start() {
  local name=$1
  shift
  tmux -L "$socket" new-session -d -s "$name" -x 80 -y 25 -c "$HOME" \
    "env TERM=tmux-256color PATH=$prefix/bin:$plain_path $* sh -c 'cardsetup 2>$work/$name.err; echo status=\$? >$work/$name.status'"
}
wait_for() {  # name, text: until the pane shows it (10 s at most)
  local i
  for i in $(seq 1 100); do
    tmux -L "$socket" capture-pane -p -t "$1" >"$work/$1.screen" 2>/dev/null
    grep -qF "$2" "$work/$1.screen" && return 0
    sleep 0.1
  done
  return 1
}
finish() {  # name: two Escapes, then the status
  local i
  tmux -L "$socket" send-keys -t "$1" Escape
  sleep 0.3
  tmux -L "$socket" send-keys -t "$1" Escape
  for i in $(seq 1 50); do
    [ -s "$work/$1.status" ] && break
    sleep 0.1
  done
  cat "$work/$1.status" 2>/dev/null
}

start fr
check "French: the status screen with its texts" wait_for fr 'État de la carte'
check "French: the card's status" grep -q 'présente' "$work/fr.screen"
check "French: no FILE ERROR" bash -c "! grep -q 'FILE ERROR' '$work/fr.screen'"
check "French: Escape twice ends it with status 0" [ "$(finish fr)" = status=0 ]
check "French: nothing on stderr (the stand-ins ran): $(cat "$work/fr.err")" [ ! -s "$work/fr.err" ]

start en KX_MESSAGES=en
check "English: the status screen with its texts" wait_for en 'Adapter status'
finish en >/dev/null

# An argument that it does not know (a boot script's "start") is named and
# ignored: the command still starts the program in its message folder.
tmux -L "$socket" new-session -d -s args -x 80 -y 25 -c "$HOME" \
  "env TERM=tmux-256color PATH=$prefix/bin:$plain_path sh -c 'cardsetup start 2>$work/args.err; echo status=\$? >$work/args.status'"
check "an ignored argument: the status screen with its texts" wait_for args 'État de la carte'
check "an ignored argument: Escape twice ends it with status 0" [ "$(finish args)" = status=0 ]
check "an ignored argument: named in one line: $(cat "$work/args.err")" \
  grep -qx 'cardsetup: argument "start" ignored (it takes none but -h, --help or --version)' "$work/args.err"

# A real hotoff on PATH is the one run; a message folder of one's own and a
# relative KX_DRIVE_C are the home folder's.
cp -r "$prefix/share/kx/messages/en" "$HOME/mine"
printf '#!/bin/sh\necho "$PWD" >%s/driver/ran\n' "$work" >"$work/driver/hotoff"
cp "$work/driver/hotoff" "$work/driver/kxhot"
chmod +x "$work/driver/hotoff" "$work/driver/kxhot"
tmux -L "$socket" new-session -d -s real -x 80 -y 25 -c "$HOME" \
  "env TERM=tmux-256color PATH=$prefix/bin:$work/driver:$plain_path KX_DRIVE_C=drive KX_MESSAGES=./mine sh -c 'cardsetup; echo status=\$? >$work/real.status'"
check "own driver and messages: the status screen" wait_for real 'Adapter status'
finish real >/dev/null
check "own driver: the real hotoff ran, in the message folder ./mine" grep -qx "$HOME/mine" "$work/driver/ran"
check "a relative KX_DRIVE_C is taken from the starting folder" [ -d "$HOME/drive" ]

[ "$fail" = 0 ] && echo "install_prefix: all checks passed"
exit "$fail"
