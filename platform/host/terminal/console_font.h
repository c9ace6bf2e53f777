// The Linux console's font: which Unicode characters it draws.
#pragma once

#include <vector>

namespace host {

// When fd is a Linux virtual terminal, the Unicode characters that its
// loaded font has a glyph for (the font's Unicode map, GIO_UNIMAP), sorted,
// and true; false for any other terminal, or when the map cannot be read.
bool console_font_chars(int fd, std::vector<char32_t>& chars);

// Whether the Linux virtual terminal on fd takes UTF-8, as its keyboard
// does (KDGKBMODE gives K_UNICODE): the kernel sets both from one setting,
// and unicode_start and unicode_stop switch both. A console in UTF-8 takes
// no alternate character set (its SO and SI select no other set there).
bool console_takes_utf8(int fd);

}  // namespace host
