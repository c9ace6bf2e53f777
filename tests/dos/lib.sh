# Shared by the DOSBox tests: sourced with the build folder as $1. Each test
# makes folders that stand for drive C, runs the DOS test build there in
# DOSBox (headless, with a time limit) and looks at what is left on the
# "disk": the screens recorded at each key wait (SCREENS.BIN), the settings
# file, the card's register (CARD.REG, CARD.LOG), standard output (OUT.TXT)
# and the outside programs' traces (RAN.TXT). A run that the test build
# ended early says why in HALTED.TXT ("the keys ran out"), and fails.
# The scratch folder, checks and the end of the test come from tests/support/lib.sh;
# KX_KEEP=1 keeps the folders for a look afterwards.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../support/lib.sh"
# A test that runs another emulator sets emulator=other before sourcing.
if [ "${emulator:-dosbox}" = dosbox ]; then
  command -v dosbox >/dev/null || skip "dosbox is not installed (Debian package dosbox; scripts/test.sh installs it)"
fi
export HOME="$work/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
mkdir -p "$HOME"

crlf() { printf '%s\r\n' "$@"; }

# dos_folder NAME [--no-messages]: a new drive C with the test build, the
# French messages and batch files standing in for the outside programs.
dos_folder() {
  local dir="$work/$1"
  mkdir -p "$dir"
  cp "$build/dos/test/CARDSETU.COM" "$build/dos/test/KXVALUE.COM" "$dir/"
  if [ "${2:-}" != --no-messages ]; then
    for f in "$build"/messages/fr/msg*; do cp "$f" "$dir/$(basename "$f" | tr a-z A-Z)"; done
  fi
  crlf '@echo off' 'echo hotoff>>C:\RAN.TXT' >"$dir/HOTOFF.BAT"
  crlf '@echo off' 'echo kxhot>>C:\RAN.TXT' >"$dir/KXHOT.BAT"
  echo "$dir"
}

# dos_run DIR CYCLES JOYSTICK LINE...: runs the batch lines in DOSBox with
# fixed CPU cycles and the given joystick type, at most 60 s (then killed),
# on the machine named by DOS_MACHINE (DOSBox's [dosbox] machine; svga_s3
# when unset). With DOS_FLOPPY naming a floppy image, drive C is that image
# and DIR is drive D, which holds the batch file and DONE.TXT.
dos_run() {
  local dir=$1 cycles=$2 joystick=$3 mount=(-c "mount c $dir") done_drive=C
  shift 3
  if [ -n "${DOS_FLOPPY:-}" ]; then
    mount=(-c "imgmount c $DOS_FLOPPY -t floppy" -c "mount d $dir")
    done_drive=D
  fi
  { crlf '@echo off'; crlf "$@"; crlf "echo done>$done_drive:\\DONE.TXT"; } >"$dir/RUN.BAT"
  cat >"$dir.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=${DOS_MACHINE:-svga_s3}
memsize=16
[cpu]
core=normal
cputype=386
cycles=fixed $cycles
[joystick]
joysticktype=$joystick
timed=true
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
CONF
  rm -f "$dir/DONE.TXT"
  # The folder as the run found it, for the Linux run to start from.
  rm -rf "$dir.before" && cp -a "$dir" "$dir.before"
  local status=0
  timeout -k 5 60 dosbox -noconsole -conf "$dir.conf" "${mount[@]}" -c "c:" -c "call $done_drive:\\RUN.BAT" -c "exit" \
    >"$dir.log" 2>&1 || status=$?
  if [ ! -f "$dir/DONE.TXT" ]; then
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
      fail "$(basename "$dir"): DOSBox ran out of time (60 s) before the end of the run"
    else
      fail "$(basename "$dir"): DOSBox ended with status $status before the end of the run"
    fi
    return 1
  fi
  check_halted "$dir"
}

# A run that the test build ended at a key wait (the keys ran out, or the
# screen log reached its cap) fails with the reason it left in HALTED.TXT;
# with halt_expected set, the caller checks the reason itself.
check_halted() {
  [ -f "$1/HALTED.TXT" ] || return 0
  [ -z "${halt_expected:-}" ] || return 1
  fail "$(basename "$1"): $(cat "$1/HALTED.TXT")"
  return 1
}

# For the DOSBox-X tests: skips without Node or without the npm package
# emulators (KX_EMULATORS, else build/npm of the source folder), else sets
# package to its folder.
use_dosx() {
  command -v node >/dev/null || skip "node is not installed (Debian package nodejs; scripts/test.sh installs it)"
  package=${KX_EMULATORS:-$(cd "$here/../.." && pwd)/build/npm/node_modules/emulators}
  [ -f "$package/dist/emulators.js" ] ||
    skip "no DOSBox-X package at $package: npm install --prefix build/npm emulators@8.4.2 (scripts/test.sh does it)"
}

# dosx_slot: waits until fewer than four DOSBox-X runs of this test are under
# way, so that a test that starts its runs in the background does not crowd
# the machine (each run is a Node process of its own, and under such load the
# emulator fails to start or to finish in time).
dosx_slot() {
  while [ "$(jobs -rp | wc -l)" -ge 4 ]; do wait -n || true; done
}

# dosx_run DIR SETTING... -- LINE...: the batch lines in DOSBox-X (the npm
# package at $package, headless under Node: tests/dos/dosx/run.js) with the
# given settings (SECTION.KEY=VALUE), at most 30 s; drive C is written back
# into DIR, the console's lines into DIR/CONSOLE.TXT. Under load the
# emulator now and then fails to start ("RuntimeError: null function or
# function signature mismatch" before DOS has written anything): such a run
# is made again, at most twice (with several runs started at once, one
# retry now and then failed as well), and the test's output says so. A run
# in which DOS ran is never made again, whatever the program did.
dosx_run() {
  local dir=$1 settings=()
  shift
  while [ "$1" != -- ]; do
    settings+=("$1")
    shift
  done
  shift
  { crlf '@echo off'; crlf "$@"; crlf 'echo done>C:\DONE.TXT'; } >"$dir/RUN.BAT"
  rm -rf "$dir.before" && cp -a "$dir" "$dir.before"
  local attempt
  for attempt in 1 2 3; do
    timeout -k 5 60 node "$here/dosx/run.js" "$package" "$dir" 30 "${settings[@]}" >"$dir.log" 2>&1 && break
    [ "$attempt" = 3 ] && break
    # The emulator failing to start, or trapping inside itself (its
    # WebAssembly reaching "unreachable", which under a heavy load it now
    # and then does, wherever the DOS programs are), is run again; a run
    # that ended otherwise is never repeated.
    if [ ! -s "$dir/CONSOLE.TXT" ] && grep -q 'null function or function signature mismatch' "$dir.log"; then
      echo "$(basename "$dir"): DOSBox-X failed to start ($(grep -m1 -o 'RuntimeError[^"]*' "$dir.log")); running it again (try $((attempt + 1)) of 3)"
    elif grep -q '^RuntimeError: unreachable' "$dir.log"; then
      echo "$(basename "$dir"): DOSBox-X itself failed (RuntimeError: unreachable); running it again (try $((attempt + 1)) of 3)"
    else
      break
    fi
    rm -rf "$dir" && cp -a "$dir.before" "$dir"
  done
  check_halted "$dir"
}

# The frames recorded in DIR/SCREENS.BIN, compared with what the Linux build
# draws on the headless platform for the same folder and keys; with --mono,
# with those frames through the monochrome table (mode 7), with
# --black-and-white, as a CGA in mode 2 shows them
# (tests/tools/monochrome_frames.cpp).
compare_with_linux() {
  local dir=$1 name
  name=$(basename "$dir")
  "$build/headless_frames" "$dir.before" "$dir/LINUX.BIN" "$dir/LINUX.TXT" || fail "$name: the Linux run did not end"
  case ${2:-} in
  --black-and-white) "$build/monochrome_frames" --black-and-white "$dir/LINUX.BIN" "$dir/LINUX.BW" ;;
  --mono) "$build/monochrome_frames" "$dir/LINUX.BIN" "$dir/LINUX.BW" ;;
  esac
  if [ -f "$dir/LINUX.BW" ]; then mv "$dir/LINUX.BW" "$dir/LINUX.BIN"; fi
  if [ -f "$dir.before/KX_DATA.LNX" ]; then mv "$dir.before/KX_DATA.LNX" "$dir/"; fi
  local dos_size linux_size
  dos_size=$(stat -c %s "$dir/SCREENS.BIN" 2>/dev/null || echo 0)
  linux_size=$(stat -c %s "$dir/LINUX.BIN")
  if [ "$dos_size" -eq 0 ]; then
    fail "$name: no screen was recorded on DOS"
    return
  fi
  local first
  first=$(cmp "$dir/SCREENS.BIN" "$dir/LINUX.BIN" 2>/dev/null | awk '{print $5}' | tr -d ,) || true
  if [ -n "$first" ]; then
    local at=$((first - 1))
    fail "$name: frame $((at / 4000)) differs first at row $((at % 4000 / 160 + 1)), column $((at % 160 / 2 + 1)) ($(( at % 2 == 0 )) = glyph)"
  elif [ "$dos_size" -ne "$linux_size" ]; then
    fail "$name: DOS recorded $((dos_size / 4000)) frames, Linux $((linux_size / 4000))"
  fi
  if ! cmp -s "$dir/OUT.TXT" "$dir/LINUX.TXT"; then fail "$name: standard output differs from the Linux build's"; fi
}

# One frame's row as text (glyphs only, code page 437 bytes): frame_row FILE FRAME ROW
frame_row() {
  dd if="$1" bs=1 skip=$(($2 * 4000 + ($3 - 1) * 160)) count=160 status=none | od -An -v -tu1 -w160 |
    awk '{ for (i = 1; i <= NF; i += 2) printf "%c", $i; print "" }'
}

# The attribute bytes that FILE's frames use, as two-digit hex, one a line.
frame_attributes() { od -An -v -tx1 -w2 "$1" | awk '{ print $2 }' | sort -u; }

frame_count() { echo $(($(stat -c %s "$1" 2>/dev/null || echo 0) / 4000)); }
