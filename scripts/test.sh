#!/usr/bin/env bash
# Builds everything twice, plainly and under AddressSanitizer with
# UndefinedBehaviorSanitizer, and runs every test in both builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

# DOSBox-X compiled to WebAssembly, for the DOS programs on other processors
# (tests/dosx_cpu.sh): the npm package, once, into the build tree.
if command -v npm >/dev/null && [ ! -f "$root/build/npm/node_modules/emulators/package.json" ]; then
  npm install --prefix "$root/build/npm" --no-audit --no-fund --loglevel=error emulators@8.4.2
fi

for variant in plain sanitize; do
  dir="$root/build/test-$variant"
  sanitize=OFF
  [ "$variant" = sanitize ] && sanitize=ON
  echo "== $variant build =="
  cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_SANITIZE=$sanitize >/dev/null
  cmake --build "$dir" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
done
