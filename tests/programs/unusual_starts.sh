#!/usr/bin/env bash
# The programs started in unusual ways: standard error closed, a state
# folder where nothing can be removed, a state file that its owner made
# unreadable, state file paths refused for one reason or another, outside
# bytes in ignored arguments, the programs that cardsetup runs; then, as
# root, a state file on a FUSE mount changed beneath it, a user's state
# file that asks for a game controller and the installed command given a
# message folder through a folder only root may read. The user is nobody in root's run, else this user.
set -u
source "$(dirname "$0")/../support/lib.sh"
the_user kxvalue kxsim cardsetup
appended=""
mounts=()
at_exit '[ -n "$appended" ] && chattr -a "$appended" 2>/dev/null'
at_exit 'for m in "${mounts[@]}"; do fusermount -u "$m" 2>/dev/null || umount "$m" 2>/dev/null; done'
# one_line WHAT FILE: FILE holds exactly one line.
one_line() { [ "$(wc -l <"$2")" = 1 ] || fail "$1: not one line: $(cat "$2")"; }

# ---- Standard error closed ---------------------------------------------------------
# The messages go nowhere, and never into a file that the program opened.
u=$work/closed
mkdir -p "$u"
for run in "kxsim show" "kxsim level 3" "kxvalue"; do
  KX_SIM_FILE=$u/sim "$bin/kxsim" reset >/dev/null
  echo "bad line" >>"$u/sim"
  : >"$u/sim.lock"
  set -- $run
  KX_SIM_FILE=$u/sim KX_DRIVE_C=$u/c bounded 10 "$run, standard error closed" "$bin/$1" "${@:2}" >/dev/null 2>&-
  [ -s "$u/sim.lock" ] && fail "$run with standard error closed wrote into the lock file: $(cat "$u/sim.lock")"
done

# ---- A state folder where nothing can be removed (chattr +a) -----------------------
u=$work/append-only
mkdir -p "$u/c"
KX_SIM_FILE=$u/sim "$bin/kxsim" reset >/dev/null
printf '9\014NJ' >"$u/c/KX_DATA"
if chattr +a "$u" 2>/dev/null; then
  appended=$u
  # The second run finds the first one's temporary file, which stays.
  for run in "kxsim level 3" "kxsim level 4" "kxvalue"; do
    set -- $run
    KX_SIM_FILE=$u/sim KX_DRIVE_C=$u/c bounded 10 "$run in an append-only folder" "$bin/$1" "${@:2}" \
      >/dev/null 2>"$work/err"
    status=$?
    [ $status = 1 ] || fail "$run in an append-only folder: status $status"
    one_line "$run in an append-only folder" "$work/err"
    grep -q "$u/sim.*the folder is append-only" "$work/err" || fail "$run in an append-only folder: $(cat "$work/err")"
  done
  chattr -a "$u"
  appended=""
else
  skip_part "an append-only folder (chattr +a needs root and a file system that has it)"
fi

# ---- A state file of mode 0000 -----------------------------------------------------
# Its owner made it unreadable for a while: its lock stays theirs.
u=$work/unreadable
users_folder "$u"
KX_SIM_FILE=$u/sim "${as_user[@]}" "$bin/kxsim" reset >/dev/null
chmod 000 "$u/sim"
KX_SIM_FILE=$u/sim bounded 10 "kxsim show, a file of mode 0000" "${as_user[@]}" "$bin/kxsim" show >/dev/null 2>&1
chmod 644 "$u/sim"
KX_SIM_FILE=$u/sim bounded 10 "kxsim level 5 after mode 0000" "${as_user[@]}" "$bin/kxsim" level 5 >/dev/null 2>"$work/err" ||
  fail "kxsim after the state file was of mode 0000: $(cat "$work/err"); the lock is $(stat -c %a "$u/sim.lock")"

# ---- State file paths refused, each for its own reason -----------------------------
# KIND PATH EXPECTED: what the line ends with; "must name a regular file"
# only where that is the cause.
u=$work/refused
mkdir -p "$u"
mkfifo "$u/fifo"
long=$(printf 'n%.0s' $(seq 250))
cases=("fifo|$u/fifo|is a FIFO, not a regular file; KX_SIM_FILE must name a regular file (or one to create)"
  "folder|$u/|names a folder, not a regular file; KX_SIM_FILE must name a regular file (or one to create)")
if [ "$(id -u)" = 0 ]; then
  users_folder "$u/users"
  mkdir -p -m 700 "$work/roots"
  as_nobody ln -s "$work/roots" "$u/users/link"
  cases+=("a link of nobody's to root's folder|$u/users/link/sim|belongs to nobody and leads to a folder of root")
fi
for c in "${cases[@]}"; do
  IFS='|' read -r kind path expected <<<"$c"
  for program in kxsim kxvalue; do
    KX_SIM_FILE=$path KX_DRIVE_C=$u/c bounded 10 "$program, state file $kind" "$bin/$program" >/dev/null 2>"$work/err"
    status=$?
    [ $status = 1 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -qF "$expected" "$work/err" ||
      fail "$program, state file $kind: status $status, $(cat "$work/err")"
    [[ $expected == *"must name"* ]] || ! grep -q "must name a regular file" "$work/err" ||
      fail "$program, state file $kind: the line blames the kind of file: $(cat "$work/err")"
  done
done
# A name that the file system takes, whose temporary name it does not: told once.
KX_SIM_FILE=$u/long/$long bounded 10 "kxsim, a name of 250 bytes" "$bin/kxsim" level 3 >/dev/null 2>"$work/err"
status=$?
[ $status = 1 ] || fail "kxsim, a name of 250 bytes: status $status"
one_line "kxsim, a name of 250 bytes" "$work/err"
grep -q "temporary name .* is too long" "$work/err" || fail "kxsim, a name of 250 bytes: $(cat "$work/err")"

# ---- Outside bytes in ignored arguments ---------------------------------------------
KX_SIM_FILE=$u/sim KX_DRIVE_C=$u/c bounded 10 "kxvalue with odd arguments" "$bin/kxvalue" $'a\x01b' $'\xffc\xc3\xa9' $'\e[2J' \
  2>"$work/err"
grep -qF '"a\x01b" "\xffc\xc3\xa9" "\e[2J" ignored' "$work/err" ||
  fail "ignored arguments not shown escaped: $(cat -v "$work/err")"

# ---- What cardsetup runs starts in the root folder ----------------------------------
u=$work/runs
mkdir -p "$u/bin"
for program in hotoff kxhot; do
  printf '#!/bin/sh\npwd >"%s/%s.pwd"\n' "$u" "$program" >"$u/bin/$program"
  chmod 755 "$u/bin/$program"
done
(cd "$build/messages/en" && KX_SIM_FILE=$u/sim KX_DRIVE_C=$u/c PATH=$u/bin:$PATH TERM=xterm \
  script -qec "timeout -k 1 3 $bin/cardsetup" /dev/null </dev/null >/dev/null 2>&1)
[ "$(cat "$u/hotoff.pwd" 2>/dev/null)" = / ] || fail "hotoff ran in $(cat "$u/hotoff.pwd" 2>&1), not in /"

[ "$(id -u)" = 0 ] || {
  skip_part "root's runs on files of another user (nobody): this user is not root"
  finish
}

# ---- A state file on a file system whose changes beneath it inotify does not hear ----
# A FUSE mount (bindfs) of a folder, as a folder shared with a virtual
# machine is: the running program watches the file through the mount, and
# kxsim changes it in the folder beneath, as another machine would.
u=$work/fuse
mkdir -p "$u/beneath" "$u/mount"
KX_SIM_FILE=$u/beneath/sim "$bin/kxsim" reset >/dev/null
if command -v bindfs >/dev/null && bindfs "$u/beneath" "$u/mount" 2>/dev/null; then
  mounts+=("$u/mount")
  KX_SIM_FILE=$u/mount/sim timeout -k 5 60 "$build/sim_stick_watcher" >"$u/seen" &
  watcher=$!
  wait_for 5 grep -qx 40 "$u/seen" || fail "the watcher on the FUSE mount did not start"
  for x in 77 12; do
    KX_SIM_FILE=$u/beneath/sim "$bin/kxsim" joystick a $x 40 >/dev/null
    start=$(date +%s%N)
    wait_for 10 grep -qx $x "$u/seen" || fail "a change beneath the FUSE mount (joystick a $x) never reached the program"
    echo "note: a change beneath the FUSE mount reached the program in $((($(date +%s%N) - start) / 1000000)) ms"
  done
  kill "$watcher"
  ended "$watcher" "the watcher on the FUSE mount"
else
  skip_part "a FUSE mount (bindfs, from the Debian package bindfs, with /dev/fuse)"
fi

# ---- A user's state file asks for a game controller ---------------------------------
# Root's run loads no library for it, and says so.
u=$work/gamepad
users_folder "$u"
as_nobody sh -c "printf 'joystick_a gamepad 1 left\n' >'$u/sim'"
for run in "kxsim show" "cardsetup"; do
  rm -f "$work"/ld.*
  (cd "$build/messages/en" && KX_SIM_FILE=$u/sim KX_DRIVE_C=$u/c LD_DEBUG=files LD_DEBUG_OUTPUT=$work/ld TERM=xterm \
    script -qec "timeout -k 1 3 $bin/$run" /dev/null </dev/null >"$work/out" 2>&1)
  grep -l 'libSDL2' "$work"/ld.* >/dev/null 2>&1 && fail "root's $run loaded SDL2 for nobody's state file"
done
grep -q "joystick A follows game controller 1, but a run as root" "$work/out" ||
  fail "root's cardsetup did not say why the gamepad stick reads as unplugged: $(cat -v "$work/out" | tail -3)"

# ---- The installed command, given a folder through one only root may read -----------
# The program alone looks at it; what a user sees does not depend on what
# is in root's folder.
mkdir -p "$work/inst/bin" "$work/rootonly/GUESS"
chmod 700 "$work/rootonly"
users_folder "$work/mine"
ln -s "$build" "$work/inst/libexec"
sed 's|@KX_TO_LIBEXEC@|../libexec|; s|@KX_TO_MESSAGES@|../libexec/messages|; s|@KX_TO_STAND_INS@|../none|' \
  "$root/cmake/cardsetup.sh.in" >"$work/inst/bin/cardsetup"
chmod 755 "$work/inst/bin/cardsetup"
for name in GUESS NOGUESS; do
  KX_MESSAGES=$work/rootonly/$name/../../mine KX_SIM_FILE=$work/mine/sim KX_DRIVE_C=$work/mine/c \
    bounded 10 "the installed cardsetup, $name" "$work/inst/bin/cardsetup" </dev/null >"$work/out-$name" 2>&1
  echo "status $?" >>"$work/out-$name"
done
[ "$(sed 's/NOGUESS/GUESS/g' "$work/out-NOGUESS")" = "$(cat "$work/out-GUESS")" ] ||
  fail "the installed cardsetup tells whether a name is in root's folder: $(cat "$work/out-GUESS") / $(cat "$work/out-NOGUESS")"

finish
