#!/usr/bin/env bash
# What 50,000 other files in drive C's folder or in the simulated PC's state
# folder cost cardsetup, against empty folders, side by side in one run: the
# real program in a pty (80x25, xterm-256color), each figure the median of
# ROUNDS (default 9) tries, the order of the folders turned each round.
#
#   first start  exec to the last byte of the status screen, no C:\KX_DATA yet
#   later start  the same with C:\KX_DATA there
#   speed save   Enter on the speed screen to the last byte of the main screen
#                that follows
#   exit         Escape on the main screen to the end of the process
#
# Usage: bench/folder_scale.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build=$(cd "${1:?usage: folder_scale.sh BUILD_DIR [ROUNDS]}" && pwd)
rounds=${2:-9}
root=$(cd "$(dirname "$0")/.." && pwd)
# The folders are on a memory file system where there is one (FOLDERS=DIR
# chooses another): a disk's syncs take the same time whatever the folder
# holds, and only add noise to the figures.
base=${FOLDERS:-/dev/shm}
[ -w "$base" ] || base=${TMPDIR:-/tmp}
work=$(mktemp -d "$base/kx-folder-scale.XXXXXX")
trap 'rm -rf "$work"' EXIT
for setup in empty drive_c state; do
  mkdir -p "$work/$setup/c" "$work/$setup/state"
done
# The other files: empty, with names that share no prefix with the program's.
(cd "$work/drive_c/c" && seq -f 'other%05g.txt' 50000 | xargs touch)
(cd "$work/state/state" && seq -f 'other%05g.txt' 50000 | xargs touch)

python3 - "$build" "$root" "$work" "$rounds" <<'PY'
import os, pty, select, signal, statistics, sys, time, fcntl, termios, struct

build, root, work, rounds = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
QUIET = 0.25  # a frame has ended when nothing more comes for this long

def start(setup):
    folder = os.path.join(work, setup)
    env = dict(os.environ, KX_DRIVE_C=os.path.join(folder, "c"), KX_SIM_FILE=os.path.join(folder, "state", "sim"),
               PATH=os.path.join(root, "tools", "bin") + ":" + os.environ["PATH"], TERM="xterm-256color",
               LANG="C.UTF-8")
    began = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.chdir(os.path.join(build, "messages", "en"))
        os.execve(os.path.join(build, "cardsetup"), ["cardsetup"], env)
    return pid, fd, began

def last_byte(fd, text=None, limit=10.0):
    """Reads until text has come (if given) and then nothing for QUIET s; the time of the last byte."""
    seen, last, end = b"", time.monotonic(), time.monotonic() + limit
    while time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], QUIET)
        if not r:
            if text is None or text in seen:
                return last
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            return last
        if not data:
            return last
        seen += data
        last = time.monotonic()
    raise SystemExit("no %r on the screen; the last bytes: %r" % (text, seen[-300:]))

def end(pid, fd):
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    os.close(fd)

def session(setup, have_settings):
    kx_data = os.path.join(work, setup, "c", "KX_DATA")
    if not have_settings and os.path.exists(kx_data):
        os.unlink(kx_data)
    pid, fd, began = start(setup)
    first = last_byte(fd, b"Adapter status") - began
    os.write(fd, b"\x1b")
    last_byte(fd, b"to leave the setup program")
    os.write(fd, b"\x1b[B\x1b[B\r")  # Down Down Enter: the speed screen
    last_byte(fd)
    sent = time.monotonic()
    os.write(fd, b"\r")
    save = last_byte(fd) - sent  # saved, back on the main screen
    sent = time.monotonic()
    os.write(fd, b"\x1b")
    os.waitpid(pid, 0)
    leave = time.monotonic() - sent
    os.close(fd)
    return first, save, leave

figures = {}
for setup in ("empty", "drive_c", "state"):
    figures[setup] = {"first start": [], "later start": [], "speed save": [], "exit": []}
setups = ["empty", "drive_c", "state"]
for r in range(rounds):
    for setup in setups[r % 3:] + setups[:r % 3]:  # each goes first in turn
        f = figures[setup]
        first, save, leave = session(setup, False)
        f["first start"].append(first)
        later, save2, leave2 = session(setup, True)
        f["later start"].append(later)
        f["speed save"] += [save, save2]
        f["exit"] += [leave, leave2]

print("%-12s %11s %18s %20s" % ("", "empty", "50,000 in drive C", "50,000 by the state"))
for what in ("first start", "later start", "speed save", "exit"):
    base = statistics.median(figures["empty"][what])
    c = statistics.median(figures["drive_c"][what])
    s = statistics.median(figures["state"][what])
    print("%-12s %8.1f ms %17.2fx %19.2fx" % (what, base * 1000, c / base, s / base))
PY
