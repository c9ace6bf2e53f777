#!/usr/bin/env bash
# Builds everything twice, plainly and under AddressSanitizer with
# UndefinedBehaviorSanitizer, and runs every test in both builds; at the end
# it names every step that failed in either build (status 1 if any did).
# First it installs the Debian packages that the build and the tests need
# when they are missing ("run" and "test" in scripts/packages.txt;
# KX_NO_INSTALL=1 only names them).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
source "$root/scripts/lib/install.sh"
kx_install test.sh "the build and the tests" run test || exit 1
if ! command -v cmake >/dev/null || ! command -v ctest >/dev/null; then
  echo "test.sh: cmake or ctest not found (Debian package cmake)" >&2
  exit 1
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# DOSBox-X compiled to WebAssembly, for the DOS programs on other processors
# (tests/dos/dosx_cpu.sh): the npm package, once, into the build tree, with npm's
# cache there too. Without it (no npm, no registry), those tests are skipped.
npm_dir=$root/build/npm
mkdir -p "$root/build"
if [ ! -f "$npm_dir/node_modules/emulators/package.json" ]; then
  if ! command -v npm >/dev/null; then
    echo "test.sh: no npm: the DOSBox-X tests (dosx_cpu) will be skipped"
  else
    log=$root/build/npm-install.log
    timeout -k 10 300 npm install --prefix "$npm_dir" --cache "$root/build/npm-cache" --no-audit --no-fund \
      --loglevel=error emulators@8.4.2 >"$log" 2>&1
    status=$?
    if [ "$status" != 0 ]; then
      why=$(grep -m 1 -E 'npm (error|ERR!) code' "$log" || tail -n 1 "$log")
      [ "$status" = 124 ] && why="no answer within 5 minutes"
      echo "test.sh: npm install emulators@8.4.2 failed (${why:-status $status}; $log): the DOSBox-X tests (dosx_cpu) will be skipped"
    fi
  fi
fi

failed=()
for variant in plain sanitize; do
  dir="$root/build/test-$variant"
  sanitize=OFF
  [ "$variant" = sanitize ] && sanitize=ON
  echo "== $variant build =="
  if ! cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_SANITIZE=$sanitize >/dev/null; then
    failed+=("$variant build: CMake could not configure it")
    continue
  fi
  if ! cmake --build "$dir" -j "$jobs"; then
    failed+=("$variant build: the build failed")
    continue
  fi
  # ctest writes the names of the tests that failed into this list.
  list=$dir/Testing/Temporary/LastTestsFailed.log
  rm -f "$list"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"; then
    if [ -s "$list" ]; then
      while IFS=: read -r _ test; do failed+=("$variant build: $test"); done <"$list"
    else
      failed+=("$variant build: ctest failed")
    fi
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo
  echo "test.sh: ${#failed[@]} failed:"
  printf '  %s\n' "${failed[@]}"
  exit 1
fi
echo
echo "test.sh: every test passed in both builds (skipped tests are listed above by ctest)"
