#!/usr/bin/env bash
# The README's two commands on a fresh Debian 12, as a new user would run
# them: a minimal file system (debootstrap --variant=minbase with git,
# ca-certificates and sudo), this machine's package sources and certificate
# authorities copied in, the repository cloned into the home folder, then
#   - scripts/run-cardsetup.sh in an 80x25 tmux pane: the status screen comes
#     up, Escape twice ends it with status 0;
#   - scripts/test.sh: status 0 (both builds, no failure);
#   - ls -A ~: what the two commands left in the home folder.
# Once as an ordinary user with sudo rights (no password asked), once as
# root, each on a fresh copy of the file system. It prints the time of each
# command, the Debian packages each installed and the tests each skipped.
#
# Usage, as root, with the network (Debian's mirror, the npm registry):
#   scripts/check-bare-machine.sh [REPOSITORY [BRANCH]]
# REPOSITORY is a folder or a URL that git clones (default: this clone),
# BRANCH a branch of it (default: this clone's current one, else the
# repository's default). The tmux that drives the pane is this machine's;
# none is installed into the fresh one. Settings:
#   KX_CHECK_DIR   where the machines are made (default: a new folder in
#                  /var/tmp), removed at the end unless KX_KEEP=1
#   KX_CHECK_BASE  a tree made by the same debootstrap command, copied
#                  instead of running debootstrap
#   KX_CHECK_AS    user, root or both (the default)
#   KX_CHECK_CPUS  the CPUs to run on (taskset -c), which the builds' and
#                  the tests' job counts follow (nproc)
#   KX_MIRROR      Debian's mirror for debootstrap (default deb.debian.org)
# CI does not run it: it needs root and the network (both passes took
# 11 minutes with 6 processors, most of it installing and building).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
repo=${1:-$here}
branch=${2:-}
if [ -z "$branch" ] && [ -z "${1:-}" ]; then
  branch=$(git -C "$here" rev-parse --abbrev-ref HEAD)
fi
[ "$(id -u)" = 0 ] || { echo "check-bare-machine: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
for tool in debootstrap tmux chroot git timeout findmnt; do
  command -v "$tool" >/dev/null || { echo "check-bare-machine: $tool not found (Debian packages debootstrap, tmux, git)" >&2; exit 2; }
done
top=${KX_CHECK_DIR:-$(mktemp -d /var/tmp/kx-bare.XXXXXX)}
mkdir -p "$top"
top=$(cd "$top" && pwd)
report=$top/report.txt
: >"$report"
user=ann
mirror=${KX_MIRROR:-http://deb.debian.org/debian}
cpus=()
[ -n "${KX_CHECK_CPUS:-}" ] && cpus=(taskset -c "$KX_CHECK_CPUS")
tmux_=(tmux -u -L "kx-bare-$$" -f "$top/tmux.conf")
printf 'set -g history-limit 200000\nset -g default-terminal tmux-256color\n' >"$top/tmux.conf"
failures=0

say() { echo "check: $*" | tee -a "$report"; }
bad() {
  say "FAIL: $*"
  failures=$((failures + 1))
}
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.0f", b - a }'; }
# What apt-get said of the installation in a command's output.
apt_summary() {
  grep -E '^[0-9]+ upgraded, [0-9]+ newly installed|^Need to get|^After this operation' "$1" | paste -sd ' '
}
packages_in() { chroot "$1" dpkg-query -W -f='${db:Status-Abbrev}\n' | grep -c '^ii'; }

machines=()
# Processes still running inside a machine (a test's leftovers) are ended
# before its file systems are unmounted; a tree that still has anything
# mounted is never removed.
unmount_machine() {
  local m=$1 p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$m" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  sleep 1
  for d in run sys dev proc; do
    mountpoint -q "$m/$d" && { umount -R "$m/$d" 2>/dev/null || umount -R -l "$m/$d"; }
  done
}
cleanup() {
  "${tmux_[@]}" kill-server 2>/dev/null
  local m
  for m in "${machines[@]}"; do unmount_machine "$m"; done
  if grep -qF " $top/" /proc/mounts; then
    echo "check-bare-machine: something is still mounted under $top; it is left there" >&2
  elif [ "${KX_KEEP:-}" != 1 ]; then
    rm -rf --one-file-system "$top"
  else
    echo "check-bare-machine: KX_KEEP=1: the machines are kept in $top"
  fi
}
trap cleanup EXIT

# A fresh machine in $top/NAME, put into $machine: the base tree, this machine's apt sources,
# settings and certificate authorities, name resolution, and /proc, /sys,
# /dev and /run of its own.
make_machine() {
  local m=$top/$1
  machine=
  if [ -n "${KX_CHECK_BASE:-}" ]; then
    timeout -k 30 900 cp -a "$KX_CHECK_BASE" "$m" || { bad "copying $KX_CHECK_BASE"; return 1; }
  else
    timeout -k 30 1800 debootstrap --variant=minbase --include=git,ca-certificates,sudo bookworm "$m" "$mirror" \
      >"$top/$1-debootstrap.log" 2>&1 || { bad "debootstrap (see $top/$1-debootstrap.log)"; return 1; }
  fi
  machines+=("$m")
  rm -f "$m"/etc/apt/sources.list "$m"/etc/apt/sources.list.d/*
  [ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$m/etc/apt/"
  cp /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources "$m/etc/apt/sources.list.d/" 2>/dev/null
  cp /etc/apt/apt.conf.d/* "$m/etc/apt/apt.conf.d/" 2>/dev/null
  cp /etc/ssl/certs/ca-certificates.crt "$m/etc/ssl/certs/ca-certificates.crt"
  cp /usr/local/share/ca-certificates/* "$m/usr/local/share/ca-certificates/" 2>/dev/null
  cp /etc/resolv.conf /etc/hosts "$m/etc/"
  mount -t proc proc "$m/proc" && mount --rbind /sys "$m/sys" && mount --make-rslave "$m/sys" &&
    mount --rbind /dev "$m/dev" && mount --make-rslave "$m/dev" && mount -t tmpfs -o mode=755 tmpfs "$m/run" ||
    { bad "mounting /proc, /sys, /dev and /run in $m"; return 1; }
  machine=$m
}

# in_machine M WHO TIMEOUT COMMAND: COMMAND in a login shell of WHO (root
# or the user).
in_machine() {
  local m=$1 who=$2 limit=$3
  shift 3
  timeout -k 30 "$limit" "${cpus[@]}" chroot "$m" su -l "$who" -c "$*"
}

# One pass: WHO is root or the user.
check_as() {
  local who=$1 m home
  say "== as $who =="
  make_machine "as-$who" || return
  m=$machine
  if [ "$who" = root ]; then
    home=/root
  else
    home=/home/$user
    chroot "$m" useradd -m -s /bin/bash "$user" || { bad "useradd"; return; }
    echo "$user ALL=(ALL) NOPASSWD: ALL" >"$m/etc/sudoers.d/$user"
    chmod 440 "$m/etc/sudoers.d/$user"
  fi
  local source=$repo
  if [ -d "$repo" ]; then
    # A folder outside the machine is cloned through a copy inside it.
    git clone -q --bare "$repo" "$m/srv/kx.git" || { bad "git clone --bare $repo"; return; }
    chroot "$m" chown -R "$who:" /srv/kx.git # git serves only its owner's repositories
    source=/srv/kx.git
  fi
  in_machine "$m" "$who" 900 "git clone -q ${branch:+-b $branch} $source ~/kx" ||
    { bad "git clone $source as $who"; return; }
  say "commit: $(in_machine "$m" "$who" 30 "git -C ~/kx log -1 --format='%h %s'")"
  local before_home before_pkgs start status
  before_home=$(in_machine "$m" "$who" 30 'ls -A ~' | paste -sd ' ')
  say "ls -A ~ after the clone: $before_home"
  say "packages at the start: $(packages_in "$m")"

  # The run command, in a pane of 80x25.
  before_pkgs=$(packages_in "$m")
  rm -f "$m/tmp/run.status"
  start=$(now)
  # (su --session-command: su -c would start a new session, without the
  # pane as its terminal.)
  "${tmux_[@]}" new-session -d -s "$who" -x 80 -y 25 \
    "${cpus[*]} chroot $m su -l $who --session-command 'cd ~/kx && scripts/run-cardsetup.sh'; echo \$? >$m/tmp/run.status; exec sleep 3600"
  local shown=
  while [ "$(since "$start")" -lt 2400 ] && [ ! -f "$m/tmp/run.status" ]; do
    # (A fresh machine has no locale: in C the É is drawn as E.)
    if "${tmux_[@]}" capture-pane -p -t "$who" | grep -qE '(État|Etat) de la carte'; then
      shown=1
      break
    fi
    sleep 1
  done
  local took
  took=$(since "$start")
  "${tmux_[@]}" capture-pane -p -S - -E - -t "$who" >"$top/$who-run-screen.txt"
  if [ -n "$shown" ]; then
    say "run command: status screen after ${took} s"
    "${tmux_[@]}" send-keys -t "$who" Escape
    sleep 1
    "${tmux_[@]}" send-keys -t "$who" Escape
    for _ in $(seq 30); do
      [ -f "$m/tmp/run.status" ] && break
      sleep 1
    done
    status=$(cat "$m/tmp/run.status" 2>/dev/null || echo "none (still running after Escape twice)")
    [ "$status" = 0 ] || bad "run command as $who: exit status $status after Escape twice"
    say "run command: exit status $status after Escape twice"
  else
    bad "run command as $who: no status screen after ${took} s (exit status $(cat "$m/tmp/run.status" 2>/dev/null || echo none)); its pane is in $top/$who-run.txt"
  fi
  "${tmux_[@]}" capture-pane -p -J -S - -E - -t "$who" >"$top/$who-run.txt"
  "${tmux_[@]}" kill-session -t "$who" 2>/dev/null
  say "run command: $(grep -m1 'installing [0-9]* Debian packages' "$top/$who-run.txt" | cut -c1-400)"
  say "run command: $(($(packages_in "$m") - before_pkgs)) packages installed; apt-get: $(apt_summary "$top/$who-run.txt")"

  # The test command.
  before_pkgs=$(packages_in "$m")
  start=$(now)
  in_machine "$m" "$who" 7200 'cd ~/kx && scripts/test.sh' >"$top/$who-test.log" 2>&1
  status=$?
  took=$(since "$start")
  say "test command: exit status $status after ${took} s (output in $top/$who-test.log)"
  [ "$status" = 0 ] || bad "test command as $who: exit status $status: $(sed -n '/^test.sh: [0-9]* failed:/,$p' "$top/$who-test.log" | paste -sd ' ')"
  say "test command: $(grep -m1 'installing [0-9]* Debian packages' "$top/$who-test.log" | cut -c1-400)"
  say "test command: $(($(packages_in "$m") - before_pkgs)) packages installed; apt-get: $(apt_summary "$top/$who-test.log")"
  grep 'test.sh: npm\|test.sh: no npm' "$top/$who-test.log" | while read -r line; do say "$line"; done
  # Every skip, whole or in part, as each test's output says it (ctest's
  # log of the last run holds the output of every test).
  local build log skipped
  for build in plain sanitize; do
    log=$m$home/kx/build/test-$build/Testing/Temporary/LastTest.log
    skipped=$(sed -n "/^== $build build ==/,/^== \|^test.sh:/p" "$top/$who-test.log" |
      sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' | paste -sd ' ')
    say "$build build: skipped by ctest: ${skipped:-none}"
    awk '/^[0-9]+\/[0-9]+ Testing: / { t = $3 } /^SKIP:|\[  SKIPPED \] / { print t ": " $0 }' "$log" 2>/dev/null |
      sort -u | while read -r line; do say "$build build: $line"; done
  done
  local after_home
  after_home=$(in_machine "$m" "$who" 30 'ls -A ~' | paste -sd ' ')
  say "ls -A ~ at the end: $after_home"
  say "in the home folder besides the clone, made by the two commands: $(in_machine "$m" "$who" 30 \
    'cd ~ && find . -mindepth 1 -path ./kx -prune -o -newer kx/README.md -print' | sort | paste -sd ' ')"
}

case ${KX_CHECK_AS:-both} in
user) check_as "$user" ;;
root) check_as root ;;
*)
  check_as "$user"
  check_as root
  ;;
esac
echo
cat "$report"
[ "$failures" = 0 ]
