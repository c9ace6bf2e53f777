// Descriptors 0 to 2 as the programs find them at their start.
#pragma once

namespace host {

// Opens /dev/null on each of standard input, output and error that came
// closed, before anything else is opened: else the next file opened (the
// state file's lock, the terminal) would take its number, and whatever is
// written to standard error would go into it.
void keep_standard_descriptors();

}  // namespace host
