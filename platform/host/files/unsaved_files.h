// The saves of files by DOS path (C:\KX_DATA) that could not be made. The
// program itself, as on DOS, goes on without a word; on Linux the run tells
// them once it has ended and the terminal is back, since the card may then
// hold a level that the file does not.
#pragma once

#include <string>
#include <vector>

namespace host {

// Notes that a save of dos_path failed; error is the errno value that says
// why (0: unknown), unless why is given.
void note_unsaved(const char* dos_path, int error, const std::string& why = "");

// One line for each save noted since the last call, in order (at most ten,
// then one line for the rest), each saying what could not be saved, where
// and why.
std::vector<std::string> take_unsaved_lines();

}  // namespace host
