// Code page 437 and Unicode: the glyph of every code, text for standard
// output, and the code of a typed character.
#include "platform/host/terminal/cp437.h"

#include <array>

namespace host {
namespace {

// The glyph of each code, as the PC's display adapter draws it. Code 0 shows
// as a blank; codes 1 to 31 and 127 are the graphic glyphs of the character
// ROM, not control codes.
constexpr char32_t glyphs[256] = {
    U' ', U'☺', U'☻', U'♥', U'♦', U'♣', U'♠', U'•',  U'◘', U'○', U'◙', U'♂', U'♀',  U'♪', U'♫', U'☼',
    U'►', U'◄', U'↕', U'‼', U'¶', U'§', U'▬', U'↨',  U'↑', U'↓', U'→', U'←', U'∟',  U'↔', U'▲', U'▼',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',',  U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7',  U'8', U'9', U':', U';', U'<',  U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G',  U'H', U'I', U'J', U'K', U'L',  U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W',  U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g',  U'h', U'i', U'j', U'k', U'l',  U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w',  U'x', U'y', U'z', U'{', U'|',  U'}', U'~', U'⌂',
    U'Ç', U'ü', U'é', U'â', U'ä', U'à', U'å', U'ç',  U'ê', U'ë', U'è', U'ï', U'î',  U'ì', U'Ä', U'Å',
    U'É', U'æ', U'Æ', U'ô', U'ö', U'ò', U'û', U'ù',  U'ÿ', U'Ö', U'Ü', U'¢', U'£',  U'¥', U'₧', U'ƒ',
    U'á', U'í', U'ó', U'ú', U'ñ', U'Ñ', U'ª', U'º',  U'¿', U'⌐', U'¬', U'½', U'¼',  U'¡', U'«', U'»',
    U'░', U'▒', U'▓', U'│', U'┤', U'╡', U'╢', U'╖',  U'╕', U'╣', U'║', U'╗', U'╝',  U'╜', U'╛', U'┐',
    U'└', U'┴', U'┬', U'├', U'─', U'┼', U'╞', U'╟',  U'╚', U'╔', U'╩', U'╦', U'╠',  U'═', U'╬', U'╧',
    U'╨', U'╤', U'╥', U'╙', U'╘', U'╒', U'╓', U'╫',  U'╪', U'┘', U'┌', U'█', U'▄',  U'▌', U'▐', U'▀',
    U'α', U'ß', U'Γ', U'π', U'Σ', U'σ', U'µ', U'τ',  U'Φ', U'Θ', U'Ω', U'δ', U'∞',  U'φ', U'ε', U'∩',
    U'≡', U'±', U'≥', U'≤', U'⌠', U'⌡', U'÷', U'≈',  U'°', U'∙', U'·', U'√', U'ⁿ',  U'²', U'■', U'\u00A0',
};

// Other spellings of a few glyphs that keyboards and input methods produce.
struct alias {
    char32_t ch;
    int code;
};
// Consulted only by unicode_to_cp437, so the mapping is one-way: a typed β gives code 225, while
// code 225 is still drawn as ß. An entry matters only for a character that the glyph table itself
// does not hold.
constexpr alias aliases[] = {
    {U'β', 225}, {U'Ω', 234}, {U'μ', 230}, {U'∈', 238}, {U'ϕ', 237}, {U'∅', 237},
};

// The lead byte tells the length and each later byte carries six bits: █ (U+2588) takes the
// three-byte branch and becomes E2 96 88.
void append_utf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// Built on the first call and unchanged after it, so the pointers that cp437_glyph_utf8 hands out
// stay valid between calls and are not the caller's to free.
const std::array<std::string, 256>& glyph_strings() {
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int code = 0; code < 256; ++code) append_utf8(t[code], glyphs[code]);
        return t;
    }();
    return table;
}

bool is_control(unsigned char code) { return code < 32 || code == 127; }

}  // namespace

const char* cp437_glyph_utf8(unsigned char code) { return glyph_strings()[code].c_str(); }

// Code 0 is kept apart from the space of code 32, although the glyph table holds a blank for both.
char32_t cp437_to_unicode(unsigned char code) { return code == 0 ? 0 : glyphs[code]; }

std::string utf8_of(char32_t ch) {
    std::string out;
    append_utf8(out, ch);
    return out;
}

std::string cp437_text_to_utf8(const std::string& text) {
    std::string out;
    // A lower bound only: a byte of 128 or more grows to two or three bytes.
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, byte 219 would read as -37: it would pass for a control code and
        // index before the table.
        unsigned char code = static_cast<unsigned char>(c);
        // The table would turn a line feed (10) into ◙, so these bytes bypass it.
        if (is_control(code)) {
            out += c;
        } else {
            out += glyph_strings()[code];
        }
    }
    return out;
}

int unicode_to_cp437(char32_t ch) {
    // ASCII stands for itself, control characters and 127 included: a typed 13 stays 13 and does
    // not become ♪.
    if (ch < 128) return static_cast<int>(ch);
    for (int code = 128; code < 256; ++code) {
        if (glyphs[code] == ch) return code;
    }
    // Starts at 1 because code 0's glyph is a space, which has already been answered as 32.
    for (int code = 1; code < 32; ++code) {
        if (glyphs[code] == ch) return code;
    }
    // The house glyph lies outside both ranges searched above, so it needs its own test.
    if (ch == glyphs[127]) return 127;
    for (const alias& a : aliases) {
        if (a.ch == ch) return a.code;
    }
    // Outside 0 to 255, so it cannot be taken for a code; callers must test for it before
    // narrowing to a byte, where it would become 255.
    return -1;
}

}  // namespace host
