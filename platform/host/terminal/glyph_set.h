// How each code-page-437 glyph reaches the terminal: in the locale's
// character set, through the terminal's alternate character set, as an ASCII
// stand-in, or as a blank in its text colour.
#pragma once

#include <array>
#include <functional>
#include <string>

namespace host {

struct glyph_set {
    enum class kind : unsigned char {
        text,       // `bytes` in the locale's character set
        alternate,  // `bytes` between smacs and rmacs
        block,      // no glyph: a blank in the cell's text colour
    };
    struct glyph {
        std::string bytes;
        kind how = kind::text;
    };
    // Every code as its UTF-8 glyph, as in a UTF-8 locale.
    glyph_set();

    std::array<glyph, 256> of;
    std::string smacs, rmacs;  // what switches the alternate set on and off
    bool uses_alternate = false;
};

// What the glyph set is made from: the locale's character set, the
// terminal's alternate character set and, on the Linux console, the glyphs
// that its font has.
struct glyph_source {
    std::string codeset = "UTF-8";   // nl_langinfo(CODESET) of the locale
    std::string acsc, smacs, rmacs;  // terminfo's; acsc empty: none
    // Whether the terminal's font draws a Unicode character; empty: every one.
    std::function<bool(char32_t)> font_has;
};

// The glyph set for that locale and terminal:
//   - in a UTF-8 locale every glyph as itself, unless the font lacks it;
//   - otherwise the lines, corners and shades through the alternate
//     character set where its acsc has them (a double line as the single
//     one), every other glyph in the locale's character set where it has one;
//   - a glyph that is left: a half block (or a full block) as a blank in its
//     text colour, so the filled half wins; any other as its ASCII stand-in
//     (ascii_stand_in).
glyph_set make_glyph_set(const glyph_source& source);

// The ASCII character that stands in for a code's glyph where the terminal
// cannot show it: the glyph itself for printable ASCII, else the look-alike
// (o for ○, > for →, e for é, + for a corner, # for ■).
char ascii_stand_in(unsigned char code);

// The character set of the locale that the environment names for LC_CTYPE
// (LC_ALL, LC_CTYPE, LANG), as nl_langinfo(CODESET) gives it: "UTF-8",
// "ISO-8859-1", "ANSI_X3.4-1968" for C and for a locale that is not installed.
// A privileged run finds locales in the system's folders only (LOCPATH and
// GCONV_PATH are dropped).
std::string locale_codeset();
bool is_utf8(const std::string& codeset);

// A code-page-437 text (standard output's) in the locale's character set:
// each glyph as itself where the set has it, else its ASCII stand-in; the
// control codes keep their meaning.
std::string cp437_text_for_locale(const std::string& text, const std::string& codeset);

}  // namespace host
