#!/usr/bin/env bash
# Builds every fuzz target (fuzz/*_fuzz.cpp) with clang and libFuzzer under
# AddressSanitizer and UndefinedBehaviorSanitizer, runs them side by side and
# prints the runs and findings of each.
#
#   scripts/fuzz.sh [SECONDS | -runs=N] [TARGET[=JOBS]...]
#
# SECONDS (default 60) is each target's time; -runs=N its number of runs in
# all. Each target runs as JOBS processes side by side; without =JOBS the
# cores are shared out evenly among the targets. New inputs go to build/fuzz/work/corpus/NAME, findings to
# build/fuzz/work/findings/NAME; copy a finding to fuzz/crashes/NAME once its
# fault is mended, so that the test run replays it for ever. A target may keep
# more libFuzzer flags for itself in fuzz/NAME_fuzz.options (for instance
# -max_len=512).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
limit=60
if [ $# -gt 0 ]; then
  limit=$1
  shift
fi
case $limit in
  -runs=*) runs=${limit#-runs=}; seconds="" ;;
  *[!0-9]* | "") echo "usage: scripts/fuzz.sh [SECONDS | -runs=N] [TARGET...]" >&2; exit 2 ;;
  *) runs=""; seconds=$limit ;;
esac

build=$root/build/fuzz
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKX_FUZZ=ON -DKX_TESTS=OFF -DKX_BENCHMARKS=OFF -DKX_DOS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

targets=()
declare -A target_jobs=()
for arg in "$@"; do
  targets+=("${arg%%=*}")
  [ "$arg" != "${arg#*=}" ] && target_jobs[${arg%%=*}]=${arg#*=}
done
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzz.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name%_fuzz}")
  done
fi
cores=$(nproc)
even=$((cores / ${#targets[@]}))
[ "$even" -ge 1 ] || even=1

work=$build/work
# The targets' scratch folders, on a memory file system where there is one:
# gone at the end however the targets end.
shm=/dev/shm
[ -w "$shm" ] || shm=${TMPDIR:-/tmp}
scratch=$(mktemp -d "$shm/kx-fuzz-run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export KX_FUZZ_SCRATCH=$scratch
for name in "${targets[@]}"; do
  [ -x "$build/fuzz_$name" ] || { echo "no fuzz target $name" >&2; exit 2; }
  jobs=${target_jobs[$name]:-$even}
  rm -rf "$work/findings/$name"
  mkdir -p "$work/corpus/$name" "$work/findings/$name" "$work/logs/$name"
  rm -f "$work/logs/$name"/fuzz-*.log
  options=()
  [ -f "$root/fuzz/${name}_fuzz.options" ] && read -r -a options <"$root/fuzz/${name}_fuzz.options"
  seeds=("$root/fuzz/corpus/$name")
  [ -d "$root/fuzz/crashes/$name" ] && seeds+=("$root/fuzz/crashes/$name")
  if [ -n "$runs" ]; then
    each=(-runs=$(((runs + jobs - 1) / jobs)))
  else
    each=(-max_total_time="$seconds")
  fi
  (cd "$work/logs/$name" &&
    "$build/fuzz_$name" -jobs="$jobs" -workers="$jobs" "${each[@]}" "${options[@]}" -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$work/findings/$name/" "$work/corpus/$name" "${seeds[@]}" >/dev/null 2>&1) &
done
wait

status=0
printf '%-14s %14s %9s %8s\n' target runs findings corpus
for name in "${targets[@]}"; do
  total=0
  for log in "$work/logs/$name"/fuzz-*.log; do
    [ -f "$log" ] || continue
    # The final count, or for a job that ended early the last one it printed.
    n=$(grep -ho 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}' || true)
    [ -n "$n" ] || n=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#' || true)
    total=$((total + ${n:-0}))
  done
  findings=$(find "$work/findings/$name" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' -o -name 'slow-unit-*' \) | wc -l)
  corpus=$(find "$work/corpus/$name" -type f | wc -l)
  printf '%-14s %14s %9s %8s\n' "$name" "$total" "$findings" "$corpus"
  [ "$findings" -eq 0 ] || status=1
done
[ $status -eq 0 ] || echo "findings are in $work/findings (logs in $work/logs)"
exit $status
