// Standard output on Linux: what became of the texts written to it.
#pragma once

namespace host {

// The error of the first write to standard output that failed (also its
// flush), or 0 when every one went through.
int stdout_error();

}  // namespace host
