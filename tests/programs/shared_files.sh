#!/usr/bin/env bash
# The files that a user shares with the programs: the state file's lock
# held or unusable, a state file that cannot be saved, and outside text in
# the messages; then, as root (and with capabilities), runs against folders
# that another user (nobody) owns and changes while root runs: links swapped
# in for the file being written or for the folders on the way, files that
# root makes in the user's folders, a capability that must be gone before
# anything is read. The user is nobody in root's run, else this user, who
# skips the runs as root.
set -u
source "$(dirname "$0")/../support/lib.sh"
# nobody must reach the folders made here, and the programs it runs.
the_user kxvalue kxsim cardsetup kx_settings_writer name_swapper sim_card_saver
mounts=()
pids=()
# At the end, the processes left first, then the file systems they used.
at_exit 'for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done'
at_exit 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null'
# A folder that only root may enter, holding a root-owned program.
roots_folder() {
  mkdir -p "$1"
  chmod 700 "$1"
  printf '#!/bin/sh\necho ROOT\n' >"$1/sim"
  chmod 755 "$1/sim"
  cp "$1/sim" "$1/KX_DATA"
}
unchanged_roots_folder() {
  local what=$1 dir=$2
  [ "$(ls -A "$dir" | tr '\n' ' ')" = "KX_DATA sim " ] || fail "$what: root's folder now holds: $(ls -A "$dir")"
  for f in sim KX_DATA; do
    [ "$(cat "$dir/$f")" = "$(printf '#!/bin/sh\necho ROOT')" ] || fail "$what: root's $f was written"
    [ "$(stat -c '%U %a' "$dir/$f")" = "root 755" ] || fail "$what: root's $f is now $(stat -c '%U %a' "$dir/$f")"
  done
}
# Holds the lock file (as the user given, or root) until release_lock; the
# holding process's id is in $work/holder.
hold_lock() {  # FILE [as_nobody]
  mkdir -p -m 1777 "$work/pids"
  rm -f "$work/pids/holder"
  ${2:-} flock -w 10 "$1" sh -c "echo \$\$ >'$work/pids/holder'; exec sleep 30" &
  until_held "$1"
  for _ in $(seq 100); do [ -s "$work/pids/holder" ] && break; sleep 0.02; done
}
# The flock process that holds it.
lock_holder() { ps -o ppid= -p "$(cat "$work/pids/holder")" | tr -d ' '; }
release_lock() {
  kill "$(cat "$work/pids/holder")" 2>/dev/null
  wait
}
# Waits (5 s at most) until someone holds the lock file.
until_held() {
  for _ in $(seq 100); do
    flock -n "$1" true 2>/dev/null || return 0
    sleep 0.05
  done
  fail "the lock of $1 was never taken"
}
small_disk() {  # FOLDER: a small file system of nobody's there, or false
  mkdir -p "$1"
  mount -t tmpfs -o size=64k,mode=755,uid=65534,gid=65534 kxsmall "$1" 2>/dev/null || return 1
  mounts+=("$1")
}
fill() { "${as_user[@]}" dd if=/dev/zero of="$1/filler" bs=4k 2>/dev/null; true; }
# saves N FOLDER WHAT: N saves of level 3 by root in FOLDER, 60 s at most.
saves() {
  bounded 60 "$3: root's $1 saves" bash -c 'for _ in $(seq "$0"); do "$1" "$2" 3 8; done' "$1" \
    "$bin/kx_settings_writer" "$2"
}


# ---- The lock: bounded, refused when unusable, held only by writers -----------
u=$work/lock
mkdir -p "$u"
KX_SIM_FILE=$u/sim "$bin/kxsim" reset >/dev/null
[ "$(stat -c %a "$u/sim.lock")" = 600 ] || fail "the lock file is $(stat -c %a "$u/sim.lock"), not 600"
if [ "$(id -u)" = 0 ]; then
  as_nobody flock -n "$u/sim.lock" true 2>/dev/null && fail "nobody could hold the lock of root's state file"
fi
# A lock file that is there already keeps its mode: it may be another name
# of a file that is not the state file's (see the hard link below).
chmod 640 "$u/sim.lock"
KX_SIM_FILE=$u/sim "$bin/kxsim" show >/dev/null
[ "$(stat -c %a "$u/sim.lock")" = 640 ] || fail "the mode of a lock file that was there changed to $(stat -c %a "$u/sim.lock")"
chmod 600 "$u/sim.lock"
hold_lock "$u/sim.lock"
holder=$(lock_holder)
start=$(date +%s%N)
for program in kxsim kxvalue; do
  args=()
  [ $program = kxsim ] && args=(level 3)
  KX_SIM_FILE=$u/sim KX_DRIVE_C=$u/c bounded 10 "$program with the lock held" "$bin/$program" "${args[@]}" >/dev/null 2>"$work/err"
  status=$?
  [ $status = 1 ] || fail "$program with the lock held: status $status"
  [ "$(wc -l <"$work/err")" = 1 ] && grep -q "stays locked by process $holder (flock)" "$work/err" ||
    fail "$program with the lock held: $(cat "$work/err")"
done
took=$((($(date +%s%N) - start) / 1000000))
[ $took -lt 9000 ] || fail "two waits for a held lock took $took ms"
release_lock
# Lock files that cannot be used are refused, never skipped.
u=$work/badlock
users_folder "$u"
KX_SIM_FILE=$u/sim "${as_user[@]}" "$bin/kxsim" reset >/dev/null
kinds=(fifo link)
if [ "$(id -u)" = 0 ]; then kinds+=(roots); else skip_part "a lock file of root's: this user is not root"; fi
for kind in "${kinds[@]}"; do
  rm -f "$u/sim.lock"
  case $kind in
    fifo) "${as_user[@]}" mkfifo "$u/sim.lock" ;;
    link) "${as_user[@]}" ln -s "$u/sim" "$u/sim.lock" ;;
    roots) touch "$u/sim.lock" && chmod 600 "$u/sim.lock" ;;
  esac
  KX_SIM_FILE=$u/sim bounded 10 "kxsim with a lock file ($kind) that cannot be used" "${as_user[@]}" "$bin/kxsim" level 7 \
    >/dev/null 2>"$work/err"
  status=$?
  [ $status = 1 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -q "lock file $u/sim.lock" "$work/err" ||
    fail "a lock file ($kind) that cannot be used: status $status, $(cat "$work/err")"
  grep -q "^level 7" "$u/sim" && fail "a lock file ($kind) that cannot be used was skipped"
done

# ---- A state file that cannot be saved is told ---------------------------------
d=$work/fullstate
if small_disk "$d"; then
  KX_SIM_FILE=$d/sim "${as_user[@]}" "$bin/kxsim" reset >/dev/null
  "${as_user[@]}" mkdir "$d/c"
  "${as_user[@]}" sh -c "printf '9\014NJ' >'$d/c/KX_DATA'"
  fill "$d"
  KX_SIM_FILE=$d/sim KX_DRIVE_C=$d/c bounded 10 "kxvalue on a full disk" "${as_user[@]}" "$bin/kxvalue" 2>"$work/err"
  status=$?
  [ $status = 1 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -q "could not be saved in $d/sim" "$work/err" ||
    fail "kxvalue on a full disk: status $status, $(cat "$work/err")"
else
  skip_part "kxvalue on a full disk: this user cannot mount a small file system here (root can)"
fi
u=$work/readonly
users_folder "$u"
KX_SIM_FILE=$u/sim "${as_user[@]}" "$bin/kxsim" reset >/dev/null
"${as_user[@]}" mkdir "$u/c"
"${as_user[@]}" sh -c "printf '9\014NJ' >'$u/c/KX_DATA'"
chmod 555 "$u"
KX_SIM_FILE=$u/sim KX_DRIVE_C=$u/c bounded 10 "kxvalue, a state folder it may not write" "${as_user[@]}" "$bin/kxvalue" \
  2>"$work/err"
[ $? = 1 ] && grep -q "could not be saved" "$work/err" || fail "kxvalue, a state folder it may not write: $(cat "$work/err")"
chmod 755 "$u"

# ---- Outside text in messages -----------------------------------------------------
KX_HARDWARE=$'sim\nfoo\e[2J' "$bin/kxvalue" 2>"$work/err"
[ "$(wc -l <"$work/err")" = 1 ] && grep -qF 'KX_HARDWARE=sim\nfoo\e[2J:' "$work/err" ||
  fail "KX_HARDWARE with control bytes: $(od -c "$work/err" | head -3)"
TERM=$'bad\e[2Jterm' bounded 10 "cardsetup with a bad TERM (under script)" script -qec "$bin/cardsetup" /dev/null \
  </dev/null >"$work/out" 2>&1
grep -qF 'TERM=bad\e[2Jterm' "$work/out" && ! grep -q $'\e' "$work/out" ||
  fail "TERM with control bytes: $(od -c "$work/out" | head -3)"
u=$work/damaged
mkdir -p "$u"
KX_SIM_FILE=$u/sim "$bin/kxsim" reset >/dev/null
echo "level 9" >>"$u/sim"
for _ in $(seq 10000); do echo "junk"; done >>"$u/sim"
KX_SIM_FILE=$u/sim KX_DRIVE_C=$u/c "$bin/kxvalue" 2>"$work/err"
lines=$(wc -l <"$work/err")
[ "$lines" -le 7 ] || fail "10,000 bad lines gave $lines lines"
grep -q "and 9996 more lines like these" "$work/err" || fail "10,000 bad lines: no count of the rest: $(head -3 "$work/err")"
grep -q '"level" given again' "$work/err" || fail "a key given twice is not told"
KX_SIM_FILE=$u/sim "$bin/kxsim" reset >/dev/null 2>"$work/err"
[ -s "$work/err" ] && fail "kxsim reset told the problems of the file it replaces: $(head -2 "$work/err")"
printf 'card present\nlevel 2\n' >"$u/sim"
KX_SIM_FILE=$u/sim KX_DRIVE_C=$u/c "$bin/kxvalue" 2>"$work/err"
grep -q 'default is used (defaults' "$work/err" && fail "a missing item is told twice over: $(head -1 "$work/err")"

[ "$(id -u)" = 0 ] || {
  skip_part "the runs as root in folders of another user's (nobody): this user is not root"
  finish
}

# ---- The file being written swapped for a link, on a full disk ----------------
# A full disk leaves only the rewrite in place; nobody swaps KX_DATA and a
# link to a root-only file in one step, over and over, while root saves.
d=$work/full
if small_disk "$d"; then
  printf 'ROOT' >"$work/secret"
  chmod 600 "$work/secret"
  as_nobody sh -c "printf '5\014NJ' >'$d/KX_DATA'; ln -s '$work/secret' '$d/L'"
  fill "$d"
  as_nobody timeout -k 5 30 "$bin/name_swapper" "$d/KX_DATA" "$d/L" 5 &
  pids+=($!)
  saves 400 "$d" "link swap"
  ended "${pids[-1]}" "link swap: nobody's swapper" || fail "link swap: the swapper could not swap"
  [ "$(cat "$work/secret")" = ROOT ] || fail "link swap: root's rewrite went through the link: $(od -c "$work/secret")"
  # The save still works on the real file once nobody swaps.
  [ -L "$d/KX_DATA" ] && bounded 10 "link swap: the swap back" "${nobody[@]}" "$bin/name_swapper" "$d/KX_DATA" "$d/L" 0
  if [ ! -L "$d/KX_DATA" ]; then
    saves 1 "$d" "link swap, then none"
    [ "$(od -An -tx1 "$d/KX_DATA" | tr -d ' \n')" = 330a99a1 ] || fail "link swap: the save in place no longer works"
  fi
  # Nor is another name of a file rewritten in place: a hard link as
  # KX_DATA (which anyone who may write the folder can plant where the
  # kernel lets users link others' files) keeps the other name's contents.
  as_nobody sh -c "rm -f '$d/KX_DATA' && mkdir '$d/other' && printf '5\014NJ' >'$d/other/file' && ln '$d/other/file' '$d/KX_DATA'"
  saves 1 "$d" "a hard link on a full disk"
  [ "$(cat "$d/other/file")" = "$(printf '5\014NJ')" ] ||
    fail "a hard link as KX_DATA on a full disk: the other name's file was rewritten: $(od -c "$d/other/file")"
else
  skip_part "the link swap on a full disk: cannot mount a small file system here"
fi

# ---- Drive C and the state folder replaced by links ---------------------------
# Before the run: a link of nobody's to a root-only folder is refused with
# one line; one to a folder of nobody's own is followed.
u=$work/before
users_folder "$u"
roots_folder "$work/roots1"
as_nobody ln -s "$work/roots1" "$u/c"
as_nobody ln -s "$work/roots1" "$u/state"
KX_DRIVE_C=$u/c KX_SIM_FILE=$u/own/sim "$bin/kxvalue" 2>"$work/err"
status=$?
[ $status = 1 ] || fail "drive C a link to root's folder: kxvalue ended with $status"
[ "$(wc -l <"$work/err")" = 1 ] && grep -q "symbolic link $u/c belongs to nobody" "$work/err" ||
  fail "drive C a link to root's folder: not one line naming the link: $(cat "$work/err")"
"$bin/kx_settings_writer" "$u/c" 3 8
for command in "level 3" "reset" "show"; do
  KX_SIM_FILE=$u/state/sim "$bin/kxsim" $command >/dev/null 2>"$work/err"
  status=$?
  [ $status = 1 ] && grep -q "symbolic link $u/state belongs to nobody" "$work/err" ||
    fail "kxsim $command, state folder a link to root's folder: status $status, $(cat "$work/err")"
done
KX_DRIVE_C=$u/own-c KX_SIM_FILE=$u/state/sim "$bin/kxvalue" 2>/dev/null
[ $? = 1 ] || fail "state folder a link to root's folder: kxvalue did not refuse it"
unchanged_roots_folder "links made before the run" "$work/roots1"
users_folder "$u/mine"
as_nobody ln -s "$u/mine" "$u/mylink"
"$bin/kx_settings_writer" "$u/mylink" 3 8
[ "$(stat -c %U "$u/mine/KX_DATA" 2>/dev/null)" = nobody ] || fail "a link of nobody's to nobody's folder: not followed"

# During the run: nobody swaps the state folder, and drive C, for a link to a
# root-only folder and back, while root's program saves the card, root's
# kxsim changes the state, root's kxvalue sets the card and cardsetup's save
# writes KX_DATA: a link of nobody's, and one that root made and nobody
# moved there. KX_RACE_SECONDS (3 unless given) is how long each race runs;
# given, the number of runs is told.
race=${KX_RACE_SECONDS:-3}
# Runs "$@" over and over while the process $1 (swapping $swapped with the
# link beside it) lives; the count in $runs.
while_alive() {
  local pid=$1
  shift
  runs=0
  while kill -0 "$pid" 2>/dev/null; do
    "$@" >/dev/null 2>&1
    runs=$((runs + 1))
  done
  ended "$pid" "nobody's swapper ($*)" || fail "the swapper could not swap ($*)"
  # Each name back where it was.
  [ -L "$swapped" ] && as_nobody "$bin/name_swapper" "$swapped" "$(dirname "$swapped")/link" 0
  [ -n "${KX_RACE_SECONDS:-}" ] && echo "race: $runs runs of $(basename "$1") in $race s"
}
level_changes() { KX_SIM_FILE=$1 "$bin/kxsim" level $((RANDOM % 16 + 1)); }
for kind in nobody root; do
  u=$work/during-$kind
  users_folder "$u"
  users_folder "$u/state"
  users_folder "$u/c"
  roots_folder "$work/roots2-$kind"
  if [ $kind = nobody ]; then
    as_nobody ln -s "$work/roots2-$kind" "$u/link"
  else
    ln -s "$work/roots2-$kind" "$work/link-$kind" && mv "$work/link-$kind" "$u/link"
  fi
  KX_SIM_FILE=$u/state/sim "$bin/kxsim" reset >/dev/null
  KX_SIM_FILE=$u/state/sim timeout -k 5 $((4 * race + 60)) "$bin/sim_card_saver" 0x0004 &
  pids+=($!)
  saver=$!
  swapped=$u/state
  as_nobody timeout -k 5 $((race + 30)) "$bin/name_swapper" "$u/state" "$u/link" "$race" &
  pids+=($!)
  while_alive $! level_changes "$u/state/sim"
  as_nobody timeout -k 5 $((race + 30)) "$bin/name_swapper" "$u/state" "$u/link" "$race" &
  pids+=($!)
  KX_DRIVE_C=$u/own-c KX_SIM_FILE=$u/state/sim while_alive $! "$bin/kxvalue"
  kill -TERM "$saver"
  ended "$saver" "root's saver after SIGTERM"
  unchanged_roots_folder "the state folder swapped for $kind's link during the run" "$work/roots2-$kind"
  # The same for drive C, between root's saves.
  rm -f "$u/link"
  if [ $kind = nobody ]; then
    as_nobody ln -s "$work/roots2-$kind" "$u/link"
  else
    ln -s "$work/roots2-$kind" "$work/link-$kind" && mv "$work/link-$kind" "$u/link"
  fi
  swapped=$u/c
  as_nobody timeout -k 5 $((race + 30)) "$bin/name_swapper" "$u/c" "$u/link" "$race" &
  pids+=($!)
  while_alive $! "$bin/kx_settings_writer" "$u/c" 3 8
  as_nobody timeout -k 5 $((race + 30)) "$bin/name_swapper" "$u/c" "$u/link" "$race" &
  pids+=($!)
  KX_SIM_FILE=$u/state/sim KX_DRIVE_C=$u/c while_alive $! "$bin/kxvalue"
  unchanged_roots_folder "drive C swapped for $kind's link during the run" "$work/roots2-$kind"
  made=$(find "$u" -user root ! -type l)
  [ -z "$made" ] || fail "root made files in nobody's folders during the races: $made"
done

# ---- Whose link it is, not who made it ---------------------------------------------
# A link that root made, moved by nobody into nobody's folders, is not
# followed: root's links only in folders that only root may change.
u=$work/moved
users_folder "$u"
roots_folder "$work/roots4"
for name in c state; do ln -s "$work/roots4" "$work/made-$name" && mv "$work/made-$name" "$u/$name"; done
KX_DRIVE_C=$u/c KX_SIM_FILE=$u/own/sim "$bin/kxvalue" 2>"$work/err"
status=$?
[ $status = 1 ] && [ "$(wc -l <"$work/err")" = 1 ] &&
  grep -q "symbolic link $u/c belongs to root and stands in a folder of nobody" "$work/err" ||
  fail "root's link moved into nobody's drive C: status $status, $(cat "$work/err")"
KX_SIM_FILE=$u/state/sim "$bin/kxsim" level 9 >/dev/null 2>"$work/err"
status=$?
[ $status = 1 ] && grep -q "symbolic link $u/state belongs to root and stands in a folder of nobody" "$work/err" ||
  fail "root's link moved into nobody's state folder: status $status, $(cat "$work/err")"
"$bin/kx_settings_writer" "$u/c" 3 8
unchanged_roots_folder "root's links moved into nobody's folder" "$work/roots4"
# Root's own link in root's folder is followed, as /var/run to /run.
mkdir -p "$work/roots-own"
ln -s "$work/roots-own" "$work/roots-link"
KX_SIM_FILE=$work/roots-link/sim "$bin/kxsim" level 2 >/dev/null || fail "root's link in root's folder: not followed"
[ "$(stat -c %U "$work/roots-own/sim" 2>/dev/null)" = root ] || fail "root's link in root's folder: no state file"
# A hard link to root's link, where the kernel lets nobody make one.
hardlinks=$(cat /proc/sys/fs/protected_hardlinks 2>/dev/null)
if [ -n "$hardlinks" ] && echo 0 2>/dev/null >/proc/sys/fs/protected_hardlinks; then
  at_exit "echo $hardlinks >/proc/sys/fs/protected_hardlinks"
  roots_folder "$work/roots5"
  ln -s "$work/roots5" "$work/roots5-link"
  as_nobody ln -P "$work/roots5-link" "$u/hard" || fail "nobody could not make the hard link"
  echo "$hardlinks" >/proc/sys/fs/protected_hardlinks
  KX_SIM_FILE=$u/hard/sim "$bin/kxsim" level 9 >/dev/null 2>"$work/err"
  [ $? = 1 ] && grep -q "symbolic link $u/hard belongs to root" "$work/err" ||
    fail "a hard link to root's link in nobody's folder: $(cat "$work/err")"
  unchanged_roots_folder "a hard link to root's link" "$work/roots5"
else
  skip_part "a hard link to root's link (fs.protected_hardlinks cannot be set to 0 here)"
fi

# ".." takes back the name before it: a path through a folder that only
# root may read tells nothing of what that folder holds, whether given
# (drive C) or in nobody's link.
u=$work/oracle
users_folder "$u"
mkdir -p "$work/rootonly/GUESS/x"
chmod 700 "$work/rootonly"
as_nobody ln -s "$work/rootonly/GUESS/../../oracle/linked" "$u/via-dots"
for name in GUESS NOGUESS; do
  as_nobody mkdir -p "$u/linked" "$u/given"
  "$bin/kx_settings_writer" "$work/rootonly/$name/../../oracle/given" 3 8
  "$bin/kx_settings_writer" "$u/via-dots" 3 8
  as_nobody ln -s "$work/rootonly/$name/x" "$u/to-$name"
  KX_DRIVE_C=$u/to-$name KX_SIM_FILE=$u/state/sim "$bin/kxvalue" 2>"$work/err-$name"
  echo "status $?" >>"$work/err-$name"
  found="$(ls "$u/given/KX_DATA" "$u/linked/KX_DATA" 2>&1 | tr '\n' ' ')"
  echo "$found" >>"$work/err-$name"
  rm -rf "$u/given" "$u/linked"
done
[ "$(sed 's/NOGUESS/GUESS/g' "$work/err-NOGUESS")" = "$(cat "$work/err-GUESS")" ] ||
  fail "a path through root's folder tells whether a name is there: $(cat "$work/err-GUESS") / $(cat "$work/err-NOGUESS")"
[ "$(tail -1 "$work/err-GUESS")" = "$u/given/KX_DATA $u/linked/KX_DATA " ] ||
  fail "a path with '..' through root's folder: not saved where the names lead: $(cat "$work/err-GUESS")"

# A state file of nobody's directly in a sticky folder that all may write
# stays nobody's, and so does its lock.
mkdir -p -m 1777 "$work/sticky"
KX_SIM_FILE=$work/sticky/nsim as_nobody "$bin/kxsim" reset >/dev/null
KX_SIM_FILE=$work/sticky/nsim "$bin/kxsim" level 7 >/dev/null || fail "root's kxsim on nobody's file in a sticky folder"
for f in nsim nsim.lock; do
  [ "$(stat -c %U "$work/sticky/$f" 2>/dev/null)" = nobody ] ||
    fail "root's save in a sticky folder: $f is $(stat -c %U "$work/sticky/$f" 2>&1)"
done
KX_SIM_FILE=$work/sticky/nsim as_nobody "$bin/kxsim" level 5 >/dev/null || fail "nobody cannot save after root in a sticky folder"
# A link of root's that nobody moved into a sticky folder that all may
# write: anyone may add names there, so who made the link says nothing.
roots_folder "$work/roots6"
ln -s "$work/roots6" "$work/made-sticky"
users_folder "$work/sticky-from"
mv "$work/made-sticky" "$work/sticky-from/link"
as_nobody mv "$work/sticky-from/link" "$work/sticky/state" || fail "nobody could not move root's link into the sticky folder"
KX_SIM_FILE=$work/sticky/state/sim "$bin/kxsim" level 9 >/dev/null 2>"$work/err"
[ $? = 1 ] && grep -q "symbolic link $work/sticky/state belongs to root and stands in a folder that others may change" "$work/err" ||
  fail "root's link moved into a sticky folder: $(cat "$work/err")"
unchanged_roots_folder "root's link moved into a sticky folder" "$work/roots6"

# The message folder under the same rule: the command names nobody's link to
# root's folder, and the program refuses it before the screen.
u=$work/messages
users_folder "$u"
mkdir -p -m 700 "$work/roots-messages"
echo SECRET >"$work/roots-messages/msg41"
as_nobody ln -s "$work/roots-messages" "$u/set"
mkdir -p "$work/inst/bin"
ln -s "$build" "$work/inst/libexec"
sed 's|@KX_TO_LIBEXEC@|../libexec|; s|@KX_TO_MESSAGES@|../libexec/messages|; s|@KX_TO_STAND_INS@|../none|' \
  "$root/cmake/cardsetup.sh.in" >"$work/inst/bin/cardsetup"
chmod 755 "$work/inst/bin/cardsetup"
KX_MESSAGES=$u/set KX_DRIVE_C=$u/c KX_SIM_FILE=$u/state/sim TERM=xterm \
  script -qec "timeout -k 1 10 $work/inst/bin/cardsetup" /dev/null >"$work/out" 2>&1
grep -q "message folder: the symbolic link $u/set belongs to nobody and leads to a folder of root" "$work/out" &&
  ! grep -q SECRET "$work/out" && ! grep -q $'\e\[?1049h' "$work/out" ||
  fail "the message folder a link of nobody's to root's folder: $(od -c "$work/out" | head -5)"

# A run as root that cannot change its identity (no CAP_SETUID, CAP_SETGID,
# as some service managers start programs) does nothing in nobody's folders;
# nor does one that holds CAP_SETGID alone, whose groups change but not its
# user. In a folder that all may write, what it made would be root's.
without() { setpriv --bounding-set=-"$1" --inh-caps=-"$1" "${@:2}"; }
u=$work/noid
users_folder "$u"
as_nobody mkdir "$u/c"
as_nobody mkdir -m 777 "$u/open"
printf '9\014NJ' >"$u/c/KX_DATA"
chmod 600 "$u/c/KX_DATA"
for lacking in setuid,-setgid:setgroups setuid:setfsuid; do
  caps=${lacking%%:*} change=${lacking#*:} what=CAP_${lacking%%:*}
  what=${what^^}
  what=${what//,-/ and CAP_}
  for program in kxvalue "kxsim level 3" cardsetup; do
    rm -rf "$u/state"
    KX_DRIVE_C=$u/c KX_SIM_FILE=$u/state/sim TERM=xterm \
      without "$caps" script -qec "timeout -k 1 10 $bin/$program" /dev/null >"$work/out" 2>&1
    [ "$(grep -c . "$work/out")" = 1 ] && grep -q "cannot act as its owner nobody ($change did not take" "$work/out" &&
      ! grep -q $'\e\[?1049h' "$work/out" || fail "$program without $what: $(cat -v "$work/out")"
    [ -e "$u/state" ] && fail "$program without $what made $(ls -R "$u/state")"
  done
  without "$caps" env KX_DRIVE_C=$u/c KX_SIM_FILE=$u/state/sim "$bin/kxvalue" 2>/dev/null
  [ $? = 1 ] || fail "kxvalue without $what: not status 1"
  without "$caps" "$bin/kx_settings_writer" "$u/open" 3 8
  [ -e "$u/open/KX_DATA" ] && fail "a save without $what in nobody's open folder made KX_DATA as $(stat -c %U "$u/open/KX_DATA")"
done
KX_SIM_FILE=$u/state/sim as_nobody "$bin/kxsim" level 4 >/dev/null || fail "nobody's own kxsim after root's refused run"

# Set-user-ID and set-group-ID copies refuse to run, naming setcap.
mkdir -p "$work/setid"
cp /usr/bin/id "$work/setid/id"
chmod 4755 "$work/setid/id"
if grep -q '^KX_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
  skip_part "set-user-ID copies (the sanitizers' leak check cannot run in a set-user-ID process)"
elif [ "$(as_nobody "$work/setid/id" -u)" = 0 ]; then
  mkdir -p -m 700 "$work/roots-state"
  echo "card present" >"$work/roots-state/secret"
  for mode in 4755 2755; do
    cp "$bin/kxvalue" "$bin/kxsim" "$work/setid/"
    chmod "$mode" "$work/setid/kxvalue" "$work/setid/kxsim"
    for program in kxvalue kxsim; do
      KX_SIM_FILE=$work/roots-state/secret KX_DRIVE_C=$work/roots-state/c as_nobody "$work/setid/$program" \
        >"$work/out" 2>&1
      status=$?
      [ $status = 1 ] && [ "$(wc -l <"$work/out")" = 1 ] && grep -q "set-user-ID or set-group-ID.*setcap" "$work/out" ||
        fail "$program copied with mode $mode: status $status, $(cat "$work/out")"
    done
  done
  [ "$(ls "$work/roots-state")" = secret ] || fail "a set-user-ID copy made $(ls "$work/roots-state")"
else
  skip_part "set-user-ID copies (set-user-ID does not take in $work)"
fi

# Root's usual groups stay out of nobody's folders, and root acts as itself
# again in its own: a settings file of root's group in nobody's drive C is
# not rewritten, and the state file in a folder only root may enter is
# saved after drive C was read as nobody.
u=$work/groups
users_folder "$u"
as_nobody mkdir "$u/c"
printf '5\014NJ' >"$u/c/KX_DATA"
chmod 664 "$u/c/KX_DATA"
setpriv --reuid=0 --init-groups "$bin/kx_settings_writer" "$u/c" 3 8
[ "$(head -c1 "$u/c/KX_DATA")" = 5 ] || fail "root with its groups rewrote root's 664 KX_DATA in nobody's drive C"
chmod 644 "$u/c/KX_DATA"
chown nobody:nogroup "$u/c/KX_DATA"
mkdir -p -m 700 "$work/roots-state2"
KX_DRIVE_C=$u/c KX_SIM_FILE=$work/roots-state2/sim setpriv --reuid=0 --init-groups "$bin/kxvalue" 2>"$work/err" ||
  fail "kxvalue with drive C nobody's and the state file root's: $(cat "$work/err")"
grep -q "^level 5" "$work/roots-state2/sim" || fail "kxvalue did not set the level in root's state file"

# ---- What root makes in a user's folders belongs to the user ------------------
u=$work/made
users_folder "$u"
KX_DRIVE_C=$u/c KX_SIM_FILE=$u/state/sim "$bin/kxvalue" || fail "kxvalue as root in nobody's folder failed"
KX_SIM_FILE=$u/state/sim "$bin/kxsim" level 3 >/dev/null || fail "kxsim as root in nobody's folder failed"
"$bin/kx_settings_writer" "$u/c" 3 8
for entry in "c 755" "c/KX_DATA 644" "state 755" "state/sim 644" "state/sim.lock 600"; do
  set -- $entry
  got=$(stat -c '%U %G %a' "$u/$1" 2>/dev/null)
  [ "$got" = "nobody nogroup $2" ] || fail "root made $1 as '$got', expected 'nobody nogroup $2'"
done
# Modes are never widened: no set-id bits copied onto the new file.
chmod 6777 "$u/state/sim"
KX_SIM_FILE=$u/state/sim "$bin/kxsim" level 4 >/dev/null
[ "$(stat -c '%U %a' "$u/state/sim")" = "nobody 666" ] || fail "root's save of a 6777 file: $(stat -c '%U %a' "$u/state/sim")"
chmod 644 "$u/state/sim"
# The user's own saves go on after root's.
KX_SIM_FILE=$u/state/sim bounded 10 "nobody's kxsim after root" "${nobody[@]}" "$bin/kxsim" level 5 >/dev/null ||
  fail "nobody cannot save after root"
bounded 10 "nobody's save after root's" "${nobody[@]}" "$bin/kx_settings_writer" "$u/c" 5 1
[ "$(head -c1 "$u/c/KX_DATA")" = 5 ] || fail "nobody's save of KX_DATA after root's failed"
# A folder that its owner may not write takes nothing from root either.
chmod 555 "$u/state"
KX_SIM_FILE=$u/state/sim "$bin/kxsim" level 6 >/dev/null 2>&1 && fail "root saved in nobody's read-only folder"
chmod 755 "$u/state"

# ---- A folder that its ACL lets others change -----------------------------------
# By its mode only root may change it (with an ACL the group bits are the
# mask), but a named user or group may write it: root's own link that
# nobody moves in is not followed, by kxsim or by cardsetup's save. A mask
# that takes the write away leaves the folder root's, and root's link in it
# is followed.
mkdir -p -m 755 "$work/acl-probe"
if setfacl -m u:nobody:rwx "$work/acl-probe" 2>"$work/err"; then
  users_folder "$work/acl-from"
  for entry in u:nobody:rwx g:nogroup:rwx; do
    f=$work/acl-${entry%%:*}
    mkdir -p -m 755 "$f"
    setfacl -m "$entry" "$f"
    roots_folder "$f-roots"
    for name in state c; do
      ln -s "$f-roots" "$work/acl-from/$name"
      as_nobody mv "$work/acl-from/$name" "$f/$name" || fail "ACL $entry: nobody could not move root's link in"
    done
    KX_SIM_FILE=$f/state/sim bounded 10 "kxsim, ACL $entry" "$bin/kxsim" level 9 >/dev/null 2>"$work/err"
    status=$?
    [ $status = 1 ] && grep -q "symbolic link $f/state belongs to root and stands in a folder that others may change" "$work/err" ||
      fail "root's link moved in by nobody, ACL $entry: kxsim status $status, $(cat "$work/err")"
    bounded 10 "cardsetup's save, ACL $entry" "$bin/kx_settings_writer" "$f/c" 3 8
    unchanged_roots_folder "root's link moved in by nobody, ACL $entry" "$f-roots"
  done
  f=$work/acl-masked
  mkdir -p -m 755 "$f" "$f-roots"
  setfacl -m u:nobody:rwx,m::rx "$f"
  ln -s "$f-roots" "$f/state"
  KX_SIM_FILE=$f/state/sim bounded 10 "kxsim, ACL masked" "$bin/kxsim" level 2 >/dev/null 2>"$work/err" &&
    [ -e "$f-roots/sim" ] || fail "root's link in root's folder whose ACL's mask takes the write away: $(cat "$work/err")"
else
  skip_part "folders with ACLs: setfacl fails here ($(head -1 "$work/err"))"
fi

# ---- A link to a folder that is not there ------------------------------------------
# Nothing is made at a link's target, in root's folder or in nobody's own:
# a missing folder is made only by its name in the folder that holds it.
u=$work/dangling
users_folder "$u"
mkdir -p -m 755 "$work/roots-dangling"
as_nobody ln -s "$work/roots-dangling/made/deeper" "$u/c"
as_nobody ln -s "$u/mine/deeper" "$u/own"
bounded 10 "kxvalue, drive C a dangling link" env KX_DRIVE_C=$u/c KX_SIM_FILE=$u/c/sim "$bin/kxvalue" 2>/dev/null
for file in "$u/c/sim" "$u/own/sim"; do
  KX_SIM_FILE=$file bounded 10 "kxsim, a dangling link on the way" "$bin/kxsim" level 3 >/dev/null 2>&1
done
bounded 10 "cardsetup's save, a dangling link" "$bin/kx_settings_writer" "$u/own" 3 8
[ -z "$(ls -A "$work/roots-dangling")" ] || fail "root made $(ls -A "$work/roots-dangling") at nobody's dangling link's target"
[ -e "$u/mine" ] && fail "root made $(find "$u/mine" -printf '%P(%u) ') at nobody's dangling link's target"

# ---- The capabilities that a change of identity leaves -------------------------
# The effective and the permitted capabilities of a program started by "$@" in
# the background, while it waits for the lock held by hold_lock.
caps_while_waiting() {
  timeout -k 5 20 "$@" >/dev/null 2>&1 &
  local run=$! pid="" caps=""
  for _ in $(seq 100); do
    pid=$(pgrep -P "$run" | head -1)
    [ -n "$pid" ] && [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == kx* ]] && break
    pid=""
    sleep 0.02
  done
  sleep 0.3  # past the start-up, waiting for the lock
  [ -n "$pid" ] && caps=$(awk '/^CapEff/ { e = $2 } /^CapPrm/ { p = $2 } END { print e, p }' "/proc/$pid/status" 2>/dev/null)
  ended "$run" "$* with the lock held"
  echo "${caps:-gone}"
}
# kxsim drops what it inherits: a user's all of them (here ambient ones),
# root's all but those it needs to act as a folder's owner.
u=$work/kxsim-caps
users_folder "$u"
KX_SIM_FILE=$u/sim as_nobody "$bin/kxsim" reset >/dev/null
hold_lock "$u/sim.lock" as_nobody
caps=$(caps_while_waiting env KX_SIM_FILE="$u/sim" setpriv --reuid=nobody --regid=nogroup --clear-groups \
  --inh-caps=+dac_override,+sys_admin --ambient-caps=+dac_override,+sys_admin "$bin/kxsim" level 3)
[ "$caps" = "0000000000000000 0000000000000000" ] || fail "nobody's kxsim with ambient capabilities holds $caps"
release_lock
mkdir -p -m 700 "$work/roots-caps"
KX_SIM_FILE=$work/roots-caps/sim "$bin/kxsim" reset >/dev/null
hold_lock "$work/roots-caps/sim.lock"
caps=$(caps_while_waiting env KX_SIM_FILE="$work/roots-caps/sim" "$bin/kxsim" level 3)
# CAP_CHOWN, DAC_OVERRIDE, DAC_READ_SEARCH, FOWNER, FSETID, SETGID and SETUID.
for c in $caps; do
  [ "$c" != gone ] && [ $((0x$c & ~0xdf)) = 0 ] || fail "root's kxsim in root's folder holds $caps"
done
release_lock
# Started with SECBIT_NO_SETUID_FIXUP (as some service managers do), root
# keeps its capabilities over setfsuid unless it drops them itself: as
# nobody, it reads no other user's file in nobody's drive C, writes nothing
# in nobody's folder that nobody may not write, and holds no effective
# capability while it waits there.
fixup=(setpriv --securebits +no_setuid_fixup)
if "${fixup[@]}" true 2>"$work/err"; then
  u=$work/nofixup
  users_folder "$u"
  as_nobody mkdir "$u/c" "$u/state"
  as_nobody mkdir -m 555 "$u/readonly"
  printf '9\014NJ' >"$u/c/KX_DATA"
  chown 4242:4242 "$u/c/KX_DATA"
  chmod 600 "$u/c/KX_DATA"
  mkdir -p -m 700 "$work/roots-nofixup"
  KX_SIM_FILE=$work/roots-nofixup/sim "$bin/kxsim" reset >/dev/null
  KX_DRIVE_C=$u/c KX_SIM_FILE=$work/roots-nofixup/sim bounded 10 "kxvalue with no_setuid_fixup" \
    "${fixup[@]}" "$bin/kxvalue" 2>/dev/null
  grep -q "^level 9" "$work/roots-nofixup/sim" &&
    fail "root's kxvalue with no_setuid_fixup read another user's 0600 KX_DATA in nobody's drive C"
  KX_SIM_FILE=$u/readonly/sim bounded 10 "kxsim with no_setuid_fixup" "${fixup[@]}" "$bin/kxsim" level 3 \
    >/dev/null 2>&1 && fail "root's kxsim with no_setuid_fixup: status 0 in nobody's 0555 folder"
  [ -z "$(ls -A "$u/readonly")" ] ||
    fail "root's kxsim with no_setuid_fixup made $(ls -A "$u/readonly") in nobody's 0555 folder"
  KX_SIM_FILE=$u/state/sim as_nobody "$bin/kxsim" reset >/dev/null
  hold_lock "$u/state/sim.lock" as_nobody
  caps=$(caps_while_waiting env KX_SIM_FILE="$u/state/sim" "${fixup[@]}" "$bin/kxsim" level 3)
  [ "${caps%% *}" = 0000000000000000 ] || fail "root's kxsim with no_setuid_fixup, as nobody: capabilities $caps"
  release_lock
else
  skip_part "SECBIT_NO_SETUID_FIXUP: setpriv cannot set it here ($(head -1 "$work/err"))"
fi

# ---- A hard link planted as the lock file ---------------------------------------
# Where users may link others' files (fs.protected_hardlinks=0), nobody can
# name a file of root's sim.lock in a sticky folder; root makes that link
# here. The file keeps its mode and contents.
mkdir -p -m 1777 "$work/sticky-lock"
printf 'ROOT\n' >"$work/roots-644"
chmod 644 "$work/roots-644"
KX_SIM_FILE=$work/sticky-lock/sim "$bin/kxsim" reset >/dev/null
rm -f "$work/sticky-lock/sim.lock"
ln "$work/roots-644" "$work/sticky-lock/sim.lock"
KX_SIM_FILE=$work/sticky-lock/sim bounded 10 "kxsim, the lock a hard link" "$bin/kxsim" level 3 >/dev/null 2>&1
[ "$(stat -c %a "$work/roots-644"):$(cat "$work/roots-644")" = 644:ROOT ] ||
  fail "root's file planted as the lock is now $(stat -c %a "$work/roots-644"): $(cat "$work/roots-644")"

# ---- A copy given CAP_SYS_RAWIO reads nothing with it -------------------------
# Held up by the lock, right after reading the terminal's description (its
# own copy, TERMINFO) for cardsetup, the programs must hold no capability.
mkdir -p "$work/capbin"
if cp "$bin/kxvalue" "$bin/cardsetup" "$work/capbin/" &&
  setcap cap_sys_rawio+ep "$work/capbin/kxvalue" 2>/dev/null &&
  setcap cap_sys_rawio+ep "$work/capbin/cardsetup" 2>/dev/null; then
  u=$work/cap
  users_folder "$u"
  as_nobody mkdir -p "$u/terminfo/x"
  as_nobody cp "$(find /lib/terminfo /usr/share/terminfo -name xterm -path '*/x/*' | head -1)" "$u/terminfo/x/xterm"
  KX_SIM_FILE=$u/sim bounded 10 "nobody's kxsim reset" "${nobody[@]}" "$bin/kxsim" reset >/dev/null
  for program in kxvalue cardsetup; do
    hold_lock "$u/sim.lock" as_nobody
    as_nobody env KX_SIM_FILE="$u/sim" KX_DRIVE_C="$u/c" TERMINFO="$u/terminfo" TERM=xterm \
      timeout -k 5 20 script -qec "$work/capbin/$program" /dev/null >"$work/out" 2>&1 &
    run=$!
    pid=""
    for _ in $(seq 100); do
      pid=$(pgrep -f "^$work/capbin/$program" | head -1)
      [ -n "$pid" ] && break
      sleep 0.02
    done
    sleep 0.2  # past the start-up, waiting for the lock
    caps=$(grep -E '^Cap(Eff|Prm)' "/proc/$pid/status" 2>/dev/null | awk '{print $2}' | sort -u)
    [ "$caps" = 0000000000000000 ] || fail "$program with CAP_SYS_RAWIO: capabilities while it runs: $caps"
    ended "$run" "$program with CAP_SYS_RAWIO, under script, with the lock held"
    release_lock
    grep -q "stays locked by process [0-9]* (flock)" "$work/out" ||
      fail "$program: the lock held by nobody's flock not told: $(cat "$work/out")"
    grep -q $'\e\[?1049h' "$work/out" && fail "$program: the terminal was taken before the lock"
  done
else
  skip_part "the capability copy: setcap cannot set capabilities here"
fi

finish
