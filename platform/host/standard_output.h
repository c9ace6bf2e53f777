// Standard output on Linux: what became of the texts written to it.
#pragma once

#include <string>

namespace host {

// The error of the first write to standard output that failed (also its
// flush), or 0 when every one went through.
int stdout_error();

// Whether the next text on standard output must begin on a line of its own.
// Setting the start-up mode does not clear a terminal as it clears a PC's
// screen, so after it (before the program takes the screen) the next text
// that goes to a terminal starts a line when the program's last text there
// did not end one, or when an outside program has written there since.
// Nothing is added to a file or a pipe.
void stdout_want_line_start(bool wanted);

// True when the line on standard output was left open: by the program's last
// text (the missing-file report ends on "Press any key to continue ."), or
// perhaps by an outside program.
bool stdout_ends_mid_line();

// The texts written to standard output since the last call, for the
// terminal to show while the program waits for a key after them, when
// standard output is not the terminal (a file, a pipe): "" when it is, or
// when nothing was written. Line feeds come as carriage return and line
// feed, and a text after one that left its line open starts a new line.
std::string stdout_take_unseen();

}  // namespace host
