// The glyphs of code page 437 in the locale's character set and the
// terminal's alternate character set, with ASCII stand-ins for the rest.
#include "platform/host/terminal/glyph_set.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/host/files/folder_access.h"
#include "platform/host/terminal/cp437.h"

namespace host {
namespace {

// The one table of stand-ins: for each code, the ASCII character that looks
// most like its glyph. Printable ASCII is itself; 0 and 255 are blanks.
constexpr char stand_ins[257] =
    " oo*****#oO*****"   // 0 (blank) ☺☻♥♦♣♠•◘○◙♂♀♪♫☼
    "><|!PS_|^v><L-^v"   // 16 ►◄↕‼¶§▬↨↑↓→←∟↔▲▼
    " !\"#$%&'()*+,-./"  // 32
    "0123456789:;<=>?"   // 48
    "@ABCDEFGHIJKLMNO"   // 64
    "PQRSTUVWXYZ[\\]^_"  // 80
    "`abcdefghijklmno"   // 96
    "pqrstuvwxyz{|}~#"   // 112, 127 ⌂
    "CueaaaaceeeiiiAA"   // 128 ÇüéâäàåçêëèïîìÄÅ
    "EaAooouuyOUcLYPf"   // 144 ÉæÆôöòûùÿÖÜ¢£¥₧ƒ
    "aiounNao?--//!<>"   // 160 áíóúñÑªº¿⌐¬½¼¡«»
    ":%#|++++++|+++++"   // 176 ░▒▓│┤╡╢╖╕╣║╗╝╜╛┐
    "++++-++++++++-++"   // 192 └┴┬├─┼╞╟╚╔╩╦╠═╬╧
    "+++++++++++#_||\""  // 208 ╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀
    "aBGpSsutFOOd8fen"   // 224 αßΓπΣσµτΦΘΩδ∞φε∩
    "=+><||/~o..vn2# ";  // 240 ≡±≥≤⌠⌡÷≈°∙·√ⁿ²■ and the no-break space
static_assert(sizeof stand_ins == 257, "one stand-in for each code");

// The arms of a box-drawing glyph (up, down, left, right), single or double
// alike; 0 for any other code.
enum : unsigned char { up = 1, down = 2, left = 4, right = 8 };
unsigned char arms_of(unsigned char code) {
    static constexpr unsigned char box[40] = {
        up | down,                 // 179 │
        up | down | left,          // 180 ┤
        up | down | left,          // 181 ╡
        up | down | left,          // 182 ╢
        down | left,               // 183 ╖
        down | left,               // 184 ╕
        up | down | left,          // 185 ╣
        up | down,                 // 186 ║
        down | left,               // 187 ╗
        up | left,                 // 188 ╝
        up | left,                 // 189 ╜
        up | left,                 // 190 ╛
        down | left,               // 191 ┐
        up | right,                // 192 └
        up | left | right,         // 193 ┴
        down | left | right,       // 194 ┬
        up | down | right,         // 195 ├
        left | right,              // 196 ─
        up | down | left | right,  // 197 ┼
        up | down | right,         // 198 ╞
        up | down | right,         // 199 ╟
        up | right,                // 200 ╚
        down | right,              // 201 ╔
        up | left | right,         // 202 ╩
        down | left | right,       // 203 ╦
        up | down | right,         // 204 ╠
        left | right,              // 205 ═
        up | down | left | right,  // 206 ╬
        up | left | right,         // 207 ╧
        up | left | right,         // 208 ╨
        down | left | right,       // 209 ╤
        down | left | right,       // 210 ╥
        up | right,                // 211 ╙
        up | right,                // 212 ╘
        down | right,              // 213 ╒
        down | right,              // 214 ╓
        up | down | left | right,  // 215 ╫
        up | down | left | right,  // 216 ╪
        up | left,                 // 217 ┘
        down | right,              // 218 ┌
    };
    return code >= 179 && code <= 218 ? box[code - 179] : 0;
}

// The single-line glyph with those arms: its Unicode character and its name
// in the alternate character set (the VT100's letters that acsc maps).
struct single_line {
    unsigned char arms;
    char32_t ch;
    char acs;
};
constexpr single_line single_lines[] = {
    {up | down, U'│', 'x'},
    {left | right, U'─', 'q'},
    {down | right, U'┌', 'l'},
    {down | left, U'┐', 'k'},
    {up | right, U'└', 'm'},
    {up | left, U'┘', 'j'},
    {up | down | right, U'├', 't'},
    {up | down | left, U'┤', 'u'},
    {up | left | right, U'┴', 'v'},
    {down | left | right, U'┬', 'w'},
    {up | down | left | right, U'┼', 'n'},
};
const single_line* single_line_of(unsigned char code) {
    const unsigned char arms = arms_of(code);
    for (const single_line& s : single_lines)
        if (s.arms == arms) return &s;
    return nullptr;
}

constexpr unsigned char full_block = 219;
bool is_shade(unsigned char code) { return code >= 176 && code <= 178; }
bool is_half_block(unsigned char code) { return code >= 220 && code <= 223; }

// The terminal's character in its alternate set for a VT100 name, from the
// pairs of acsc; 0 where it has none.
char alternate_of(const std::string& acsc, char name) {
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (acsc[i] == name) return acsc[i + 1];
    return 0;
}

// A privileged run takes locales and character-set converters from the
// system's folders only: LOCPATH and GCONV_PATH name a user's files, and the
// converters that GCONV_PATH names are libraries, which iconv would load.
// They are dropped before the first locale or converter is looked for (and
// so for the outside programs too).
void system_locales_only() {
    if (!privileged_run()) return;
    ::unsetenv("LOCPATH");
    ::unsetenv("GCONV_PATH");
}

// Converts single characters from UTF-8 to the locale's character set.
class to_locale {
  public:
    explicit to_locale(const std::string& codeset) {
        system_locales_only();
        cd_ = iconv_open(codeset.c_str(), "UTF-8");
    }
    ~to_locale() {
        if (ok()) iconv_close(cd_);
    }
    to_locale(const to_locale&) = delete;
    to_locale& operator=(const to_locale&) = delete;

    // The character in the set, or "" where the set has no such character
    // (or only one of its control codes).
    std::string convert(char32_t ch) {
        if (!ok()) return {};
        std::string utf8 = utf8_of(ch);
        char out[16];
        char* in_at = utf8.data();
        char* out_at = out;
        std::size_t in_left = utf8.size(), out_left = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
            iconv(cd_, nullptr, nullptr, &out_at, &out_left) == static_cast<std::size_t>(-1))
            return {};
        const std::string bytes(out, out_at);
        for (unsigned char b : bytes)
            if (b < 0x20 || b == 0x7f) return {};
        // A single byte in the C1 range is a control code to many terminals.
        if (bytes.size() == 1 && static_cast<unsigned char>(bytes[0]) >= 0x80 &&
            static_cast<unsigned char>(bytes[0]) < 0xa0)
            return {};
        return bytes;
    }

  private:
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace

glyph_set::glyph_set() {
    for (int code = 0; code < 256; ++code)
        of[code].bytes = cp437_glyph_utf8(static_cast<unsigned char>(code));
}

char ascii_stand_in(unsigned char code) { return stand_ins[code]; }

bool is_utf8(const std::string& codeset) {
    std::string name;
    for (char c : codeset)
        if (c != '-') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name == "utf8";
}

std::string locale_codeset() {
    // As setlocale(LC_CTYPE, "") would choose, without changing the
    // process's own locale.
    system_locales_only();
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return "ANSI_X3.4-1968";
    const std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
}

glyph_set make_glyph_set(const glyph_source& source) {
    glyph_set set;
    const auto font_has = [&](char32_t ch) { return !source.font_has || source.font_has(ch); };
    const bool utf8 = is_utf8(source.codeset);
    const bool alternate = !utf8 && !source.acsc.empty() && !source.smacs.empty() && !source.rmacs.empty();
    std::optional<to_locale> convert;  // opened for the first glyph that needs it
    for (int c = 0; c < 256; ++c) {
        const unsigned char code = static_cast<unsigned char>(c);
        glyph_set::glyph& g = set.of[code];
        const char32_t ch = cp437_to_unicode(code);
        const single_line* line = single_line_of(code);
        if (code == 0 || code == ' ' || code == 255) {
            g.bytes = " ";
            continue;
        }
        if (utf8) {
            if (font_has(ch)) {
                g.bytes = utf8_of(ch);
                continue;
            }
            if (line != nullptr && font_has(line->ch)) {
                g.bytes = utf8_of(line->ch);
                continue;
            }
        } else if (code < 127 && code > ' ') {
            continue;  // ASCII, the same in every set
        } else if (line != nullptr || is_shade(code) || code == full_block) {
            const char name = line != nullptr ? line->acs : is_shade(code) ? 'a' : '0';
            const char shown = alternate ? alternate_of(source.acsc, name) : 0;
            if (shown != 0) {
                g.bytes = std::string(1, shown);
                g.how = glyph_set::kind::alternate;
                set.uses_alternate = true;
                continue;
            }
        } else if (!is_half_block(code) && font_has(ch)) {
            if (!convert) convert.emplace(source.codeset);
            g.bytes = convert->convert(ch);
            if (!g.bytes.empty()) continue;
        }
        if (is_half_block(code) || code == full_block) {
            g.bytes = " ";
            g.how = glyph_set::kind::block;
        } else {
            g.bytes = std::string(1, stand_ins[code]);
        }
    }
    if (set.uses_alternate) {
        set.smacs = source.smacs;
        set.rmacs = source.rmacs;
    }
    return set;
}

std::string cp437_text_for_locale(const std::string& text, const std::string& codeset) {
    if (is_utf8(codeset)) return cp437_text_to_utf8(text);
    to_locale convert(codeset);
    std::string out;
    for (char c : text) {
        const unsigned char code = static_cast<unsigned char>(c);
        if (code < 128) {
            out += c;  // ASCII, and the control codes with their meaning
            continue;
        }
        const std::string bytes = convert.convert(cp437_to_unicode(code));
        out += bytes.empty() ? std::string(1, stand_ins[code]) : bytes;
    }
    return out;
}

}  // namespace host
