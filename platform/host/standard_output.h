// Standard output on Linux: what became of the texts written to it.
#pragma once

namespace host {

// The error of the first write to standard output that failed (also its
// flush), or 0 when every one went through.
int stdout_error();

// True when the last text written to standard output did not end its line
// (the missing-file report ends on "Press any key to continue .").
bool stdout_ends_mid_line();

}  // namespace host
