// The controlling terminal as the PC's text display and keyboard.
#pragma once

#include <string>

namespace host {

// Gives the terminal back as it was (alternate screen off, cursor and modes
// restored). Safe to call at any time, also from a signal handler's path and
// when the terminal was never taken.
void terminal_give_back();

// Why the screen cannot be shown, in one line, or "" when it can: there is no
// controlling terminal, or its type (TERM) is unknown or cannot place the
// cursor.
std::string tty_check();

// Ignores SIGXFSZ (a write to a full file fails and is handled as a failed
// write) and, for the signals that end a program by default and have no
// handler of their own (SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS,
// SIGTRAP), gives the terminal back before the program ends with that signal.
void terminal_guard_signals();

}  // namespace host
