// The programs' standard output and standard error at the end of a run: a
// text that could not be written there (a full disk, a closed pipe) makes
// the run a failure.
#pragma once

namespace host {

// The exit status of a program named name that would end with status, once
// standard output is flushed: 1 in its place (when it is 0) if standard
// output or standard error could not take everything written to them, or if
// lost_stdout (an errno of a write already made) says so. A failure of
// standard output is told in one line on standard error.
int finish_standard_streams(const char* name, int status, int lost_stdout = 0);

}  // namespace host
