#!/usr/bin/env bash
# Builds the programs and starts cardsetup on the simulated PC, in this
# terminal, with the shipped French messages (MESSAGES=en for English).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build/run"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_TESTS=OFF -DKX_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" >/dev/null
cd "$dir/messages/${MESSAGES:-fr}"
export PATH="$root/tools/bin:$dir:$PATH"
exec "$dir/cardsetup"
