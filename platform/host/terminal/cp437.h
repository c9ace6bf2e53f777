// Code page 437 and Unicode.
#pragma once

#include <string>

namespace host {

// The UTF-8 form of a code-page-437 code's glyph (codes 1 to 31 and 127 as
// their graphic glyphs, 0 as a blank).
const char* cp437_glyph_utf8(unsigned char code);
// A code-page-437 text converted to UTF-8, where control codes keep their
// meaning (10 and 13 stay line feed and carriage return; this is for text
// written to standard output, not for display cells).
std::string cp437_text_to_utf8(const std::string& text);
// The Unicode character of a code-page-437 code's glyph (0 for code 0).
char32_t cp437_to_unicode(unsigned char code);
// The UTF-8 form of a Unicode character.
std::string utf8_of(char32_t ch);
// The code-page-437 code of a Unicode character, or -1 when it has none.
int unicode_to_cp437(char32_t ch);

}  // namespace host
