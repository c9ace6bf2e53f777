# Shared by the whole-program tests (tests/*.sh, tests/dos/lib.sh): sourced
# with the build folder as $1. It gives
#   build, root          the build folder and the source folder
#   work                 the test's own scratch folder, under the build folder
#                        (scratch/NAME.XXXXXX), removed at the end unless
#                        KX_KEEP=1; TMPDIR points into it, so that nothing a
#                        test runs leaves files elsewhere
#   skip WHY             ends the test as skipped (77), saying why
#   fail WHAT            reports a failed check (and calls on_failure, when
#                        the test defines it, to show more)
#   check WHAT CMD...    runs CMD; a failed check when it is false
#   finish               ends the test: status 1 after a failed check
#   at_exit CMD          runs CMD at the end, before the scratch folder goes
#   wait_for SECONDS CMD...
#                        runs CMD every 0.1 s until it is true, at most
#                        SECONDS; status 0 when it came true, 1 on time-out
# and a tmux server of the test's own, on a socket in the scratch folder,
# which ends with the test:
#   use_tmux             skips the test when there is no tmux
#   t ARGS...            tmux on that server
#   pane_shows PANE TEXT whether the pane shows the text
# and, for tests that run programs as another user:
#   scratch_for_others   opens the scratch folder to the user nobody; skips
#                        the test where nobody cannot reach the build folder
[ -n "${1:-}" ] && [ -d "$1" ] || { echo "usage: $(basename "$0") BUILD_DIR" >&2; exit 2; }
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
test_name=$(basename "$0" .sh)

mkdir -p "$build/scratch"
work=$(mktemp -d "$build/scratch/$test_name.XXXXXX")
mkdir "$work/tmp"
export TMPDIR=$work/tmp
failures=0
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
  if [ "${KX_KEEP:-}" = 1 ]; then
    echo "kept $work"
  else
    rm -rf "$work"
  fi
}
trap lib_cleanup EXIT

scratch_for_others() {
  chmod 755 "$work"
  setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$build/kxvalue" -a -x "$work" 2>/dev/null ||
    skip "the user nobody cannot reach $build (a folder on its path is closed to other users): build in a folder that others may enter"
}

skip() {
  echo "SKIP: $*"
  exit 77
}

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
  if declare -F on_failure >/dev/null; then on_failure || true; fi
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
  echo "$test_name: all checks passed"
  exit 0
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
pane_shows() {
  local text
  text=$(t capture-pane -p -t "$1") && [[ $text == *"$2"* ]]
}
