# shellcheck shell=bash
# The serial console of a virtual machine in tmux, for tests/vm/vm_*.sh:
# sourced after tests/support/lib.sh, with $vm the machine's tmux session
# and $work/$vm.status made when the machine has stopped.
screen() { t capture-pane -p -t "$vm"; }
colours() { t capture-pane -p -e -t "$vm"; }
# Waits up to $2 seconds (default 5) for the text to appear on the screen,
# or for the machine to stop.
shows_or_stopped() { pane_shows "$vm" "$1" || [ -e "$work/$vm.status" ]; }
shows() {
  wait_for "${2:-5}" shows_or_stopped "$1"
  pane_shows "$vm" "$1"
}
# Waits up to 5 s for the screen, colours included, to differ from $1.
differs() { [ "$(colours)" != "$1" ]; }
wait_change() { wait_for 5 differs "$1"; }
show() {
  echo "--- screen:"
  screen
}
