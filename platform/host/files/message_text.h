// Outside text (paths, environment values, lines of a file) as the
// programs' messages show it: every byte that is not printable ASCII, a
// terminal's control bytes above all, shown as an escape, so that a message
// is one line and sends nothing to the terminal but text.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace host {

// text with "\n", "\t", "\r", "\e", "\\" and "\xNN" for the other bytes
// outside 32 to 126; cut after max bytes of text with "..." added.
std::string shown_text(const std::string& text, std::size_t max = 200);

// What a file of this mode is, for messages: "a FIFO", "a folder", "a
// symbolic link", ..., "a regular file".
const char* file_kind(mode_t mode);

}  // namespace host
