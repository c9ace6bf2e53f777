#!/usr/bin/env bash
# Builds the programs and starts cardsetup on the simulated PC, in this
# terminal, with the shipped messages of the locale's language (English for
# an English locale, else French) or those that KX_MESSAGES names (a set,
# en or fr, or a folder: any value with a /), as the installed command does.
# First it installs the Debian packages that building needs when they are
# missing ("run" in scripts/packages.txt; KX_NO_INSTALL=1 only names them).
# The build shows its progress and, when it fails, the compiler's messages.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/install.sh"
kx_install run-cardsetup "building cardsetup" run || exit 1
if ! command -v cmake >/dev/null; then
  echo "run-cardsetup: cmake not found (Debian package cmake)" >&2
  exit 1
fi
dir="$root/build/run"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# CMake's messages are kept only to be shown when it fails; the file goes
# before cardsetup replaces this shell (exec runs no EXIT trap).
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "Building cardsetup, kxvalue and kxsim in $dir (the first build takes a little while)..."
if ! cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_TESTS=OFF \
  -DKX_BENCHMARKS=OFF >"$log" 2>&1; then
  if [ -s "$log" ]; then
    cat "$log"
    echo "run-cardsetup: CMake could not configure the build (its messages are above)" >&2
  else
    echo "run-cardsetup: CMake could not configure the build (it printed nothing)" >&2
  fi
  exit 1
fi
rm -f "$log"
if ! cmake --build "$dir" -j "$(nproc)"; then
  echo "run-cardsetup: the build failed (the compiler's messages are above)" >&2
  exit 1
fi
# The installed command's choice of the set, taken from it.
eval "$(sed -n '/^kx_locale_message_set() {$/,/^}$/p' "$root/cmake/cardsetup.sh.in")"
name=${KX_MESSAGES:-$(kx_locale_message_set)}
case $name in
  */*) messages=$name ;;
  *) messages=$dir/messages/$name ;;
esac
if [ ! -d "$messages" ]; then
  echo "run-cardsetup: KX_MESSAGES=$(printf '%q' "$name"): no such message set ($(ls "$dir/messages" | paste -sd , | sed 's/,/, /g')) or folder" >&2
  exit 2
fi
size=$({ stty size </dev/tty; } 2>/dev/null)
if [ -n "$size" ] && { [ "${size% *}" -lt 25 ] || [ "${size#* }" -lt 80 ]; }; then
  echo "This terminal is ${size#* }x${size% *}: cardsetup needs 80x25 and shows only the size it needs until it is that large."
fi
cat <<NOTE

To change the simulated PC while cardsetup runs, in a second terminal:
  $dir/kxsim show
  $dir/kxsim card absent        (see $dir/kxsim --help)
NOTE
sleep 1
cd "$messages" || exit 1
export PATH="$root/tools/bin:$dir:$PATH"
exec "$dir/cardsetup"
