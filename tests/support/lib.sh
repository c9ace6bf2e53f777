# Shared by the whole-program tests (tests/*/*.sh, through tests/dos/lib.sh for the DOS ones): sourced
# with the build folder as $1. It gives
#   build, root          the build folder and the source folder
#   work                 the test's own scratch folder, under the build folder
#                        (scratch/NAME.XXXXXX), removed at the end unless
#                        KX_KEEP=1; TMPDIR points into it, so that nothing a
#                        test runs leaves files elsewhere
#   skip WHY             ends the test as skipped (77), saying why
#   skip_part WHY        says that a part of the test cannot run here, and
#                        why; the rest runs, and finish then ends the test as
#                        skipped (77) instead of passed
#   fail WHAT            reports a failed check (and calls on_failure, when
#                        the test defines it, to show more)
#   check WHAT CMD...    runs CMD; a failed check when it is false
#   finish               ends the test: status 1 after a failed check, 77
#                        after a skipped part, else 0
#   bounded SECONDS WHAT CMD...
#                        runs CMD with a time limit that kills it (TERM, then
#                        KILL 5 s later); past it a failed check says that
#                        WHAT ran out of time. CMD's status (124 or 137 past
#                        the limit)
#   ended PID WHAT       waits for a job started in the background under
#                        timeout -k; past its limit a failed check says that
#                        WHAT ran out of time. The job's status
#   at_exit CMD          runs CMD at the end, before the scratch folder goes
#   wait_for SECONDS CMD...
#                        runs CMD every 0.1 s until it is true, at most
#                        SECONDS; status 0 when it came true, 1 on time-out
# and a tmux server of the test's own, on a socket in the scratch folder,
# which ends with the test:
#   use_tmux             skips the test when there is no tmux
#   t ARGS...            tmux on that server
#   pane_shows PANE TEXT whether the pane shows the text
#   pane_shell SECONDS   the command for a pane with a shell: bash without
#                        start-up files, its home and history in the scratch
#                        folder (work/home), ended after SECONDS
# and, for tests that run programs as another user:
#   as_nobody CMD...     runs CMD as the user nobody; "${nobody[@]}" CMD...
#                        the same, for bounded and other commands that run
#                        a program
#   scratch_for_others PROGRAM...
#                        a scratch folder that the user nobody can reach, and
#                        the programs it runs: where a folder on the build
#                        folder's path is closed to others (a clone in a
#                        home of mode 700), work moves to a folder in /tmp
#                        and bin holds copies of the programs named; else
#                        bin is the build folder. Skips the test, with the
#                        reason, where this user cannot run programs as nobody
#   the_user PROGRAM...  the user whose files the test uses: nobody in root's
#                        run (after scratch_for_others PROGRAM...), else this
#                        user, with bin the build folder. Sets user, owner
#                        (user:group, for chown) and as_user, the command
#                        prefix that runs a program as that user (empty for
#                        this user)
#   users_folder DIR     makes DIR, owned by that user
[ -n "${1:-}" ] && [ -d "$1" ] || { echo "usage: $(basename "$0") BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
test_name=$(basename "$0" .sh)

mkdir -p "$build/scratch"
work=$(mktemp -d "$build/scratch/$test_name.XXXXXX")
mkdir "$work/tmp"
export TMPDIR=$work/tmp
scratch_folders=("$work")
# The test's own output, for reports from within commands whose output goes
# elsewhere (fail in bounded, say).
exec {report}>&1
failures=0
skipped_parts=0
exit_commands=()

at_exit() { exit_commands+=("$1"); }

lib_cleanup() {
  local i
  if [ -n "${tmux_socket:-}" ]; then
    t kill-server 2>/dev/null || true
    rm -f "$tmux_socket"
    [ -n "${tmux_folder:-}" ] && rm -rf "$tmux_folder"
  fi
  for ((i = ${#exit_commands[@]} - 1; i >= 0; i--)); do eval "${exit_commands[i]}" || true; done
  for i in "${scratch_folders[@]}"; do
    if [ "${KX_KEEP:-}" = 1 ]; then
      echo "kept $i"
    else
      rm -rf "$i"
    fi
  done
}
trap lib_cleanup EXIT

nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
as_nobody() { "${nobody[@]}" "$@"; }

scratch_for_others() {
  local why program
  why=$(as_nobody true 2>&1) ||
    skip "this user cannot run programs as the user nobody (${why:-setpriv failed})"
  chmod 755 "$work"
  bin=$build
  as_nobody test -x "$build/kxvalue" -a -x "$work" 2>/dev/null && return
  work=$(mktemp -d "/tmp/kx-$test_name.XXXXXX")
  scratch_folders+=("$work")
  chmod 755 "$work"
  bin=$work/bin
  mkdir "$bin"
  for program in "$@"; do cp "$build/$program" "$bin/" || fail "cannot copy $build/$program"; done
  as_nobody test -x "$work" 2>/dev/null || skip "the user nobody cannot reach $work either"
  echo "note: the user nobody cannot reach $build (a folder on its path is closed to others): its work is in $work"
}

the_user() {
  if [ "$(id -u)" = 0 ]; then
    scratch_for_others "$@"
    user=nobody
    owner=nobody:nogroup
    as_user=("${nobody[@]}")
  else
    bin=$build
    user=$(id -un)
    owner=$user:$(id -gn)
    as_user=()
  fi
}
users_folder() {
  mkdir -p "$1"
  chown "$owner" "$1"
}

skip() {
  echo "SKIP: $*" >&"$report"
  exit 77
}

skip_part() {
  echo "SKIP: $*" >&"$report"
  skipped_parts=$((skipped_parts + 1))
}

fail() {
  echo "FAIL: $*" >&"$report"
  failures=$((failures + 1))
  if declare -F on_failure >/dev/null; then on_failure >&"$report" || true; fi
}

check() {
  local what=$1
  shift
  "$@" || fail "$what"
  return 0
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$test_name: $failures check(s) failed"
    exit 1
  fi
  if [ "$skipped_parts" -ne 0 ]; then
    echo "$test_name: the checks that ran passed; $skipped_parts part(s) skipped (SKIP above)"
    exit 77
  fi
  echo "$test_name: all checks passed"
  exit 0
}

bounded() {
  local limit=$1 what=$2 status=0
  shift 2
  timeout -k 5 "$limit" "$@" || status=$?
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then fail "$what: ran out of time ($limit s)"; fi
  return "$status"
}

ended() {
  local status=0
  wait "$1" || status=$?
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then fail "$2: ran out of time"; fi
  return "$status"
}

wait_for() {
  local tries=$(($1 * 10))
  shift
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.1
  done
}

# The socket lives in the scratch folder; a path too long for a socket
# (about 100 bytes) gets a folder of its own in /tmp, removed at the end.
use_tmux() {
  command -v tmux >/dev/null || skip "tmux not found (Debian package tmux)"
  tmux_socket=$work/tmux
  if [ "${#tmux_socket}" -gt 100 ]; then
    tmux_folder=$(mktemp -d /tmp/kx-tmux.XXXXXX)
    tmux_socket=$tmux_folder/tmux
  fi
  unset TMUX
}
t() { tmux -S "$tmux_socket" -f /dev/null "$@"; }
pane_shell() {
  mkdir -p "$work/home"
  echo "env HOME=$work/home HISTFILE=$work/home/.bash_history timeout --foreground -k 5 $1 bash --norc --noprofile"
}
pane_shows() {
  local text
  text=$(t capture-pane -p -t "$1") && [[ $text == *"$2"* ]]
}
