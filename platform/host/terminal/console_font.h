// The Linux console's font: which Unicode characters it draws.
#pragma once

#include <vector>

namespace host {

// When fd is a Linux virtual terminal, the Unicode characters that its
// loaded font has a glyph for (the font's Unicode map, GIO_UNIMAP), sorted,
// and true; false for any other terminal, or when the map cannot be read.
bool console_font_chars(int fd, std::vector<char32_t>& chars);

}  // namespace host
