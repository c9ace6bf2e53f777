#include "platform/host/terminal/frame_encoder.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/glyph_set.h"
#include "screen/monochrome.h"
#include "tests/support/table_case.h"

namespace {

using platform::cell;
using platform::make_attr;
constexpr int rows = platform::screen_rows;
constexpr int cols = platform::screen_cols;

// An ANSI terminal's capabilities as terminfo writes them; `colours` and the
// margin flags vary per test.
host::terminal_caps ansi(int colours) {
    host::terminal_caps caps;
    caps.cup = "\x1b[%i%p1%d;%p2%dH";
    caps.setaf =
        colours >= 16 ? "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m" : "\x1b[3%p1%dm";
    caps.setab =
        colours >= 16 ? "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m" : "\x1b[4%p1%dm";
    caps.bold = "\x1b[1m";
    caps.sgr0 = "\x1b[m";
    caps.clear = "\x1b[H\x1b[2J";
    caps.colours = colours;
    caps.auto_margins = true;
    caps.late_wrap = true;
    return caps;
}

// A small model of that terminal: the glyph and colours of each cell, as the
// encoder's output leaves them. Text colours are PC-numbered back (ANSI
// 4 blue is PC 1, bold or 90-97 add 8), so a frame can be compared with the
// cells it came from. Its bytes are UTF-8, or Latin-1 as an 8-bit terminal
// takes them; ESC ( and ESC ) give G0 and G1 the DEC line-drawing set (0)
// or ASCII (B), and SO and SI shift between the two.
struct model_terminal {
    int height = rows;
    int width = cols;
    std::vector<std::string> glyph = std::vector<std::string>(rows * cols, "?");
    std::vector<int> text = std::vector<int>(rows * cols, -1);
    std::vector<int> background = std::vector<int>(rows * cols, -1);
    std::vector<int> attrs = std::vector<int>(rows * cols, 0);  // 1 bold, 2 reverse, 4 underline
    int row = 0, col = 0, fg = 7, bg = 0;
    bool bold = false, reverse = false, underline = false;
    int scrolls = 0;
    std::string last;  // the glyph just written, for rep; "" after any sequence
    bool bce = true;   // a clear fills with the current background, else the terminal's own
    bool latin1 = false;
    char g0 = 'B', g1 = 'B';
    bool shifted = false;  // SO: G1 in use
    // What each code is to show (empty: its UTF-8 glyph), and the codes that
    // are to show as a blank in their text colour (its dark twin where the
    // terminal has no bright backgrounds).
    std::vector<std::string> expected_glyphs;
    std::vector<bool> as_block = std::vector<bool>(256, false);
    bool bright_backgrounds = true;

    // The DEC line-drawing glyph of a character, or "" for those it keeps.
    static std::string dec_graphic(char c) {
        static const std::pair<char, const char*> set[] = {
            {'j', "┘"}, {'k', "┐"}, {'l', "┌"}, {'m', "└"}, {'n', "┼"}, {'q', "─"}, {'t', "├"},
            {'u', "┤"}, {'v', "┴"}, {'w', "┬"}, {'x', "│"}, {'a', "▒"}, {'0', "█"}, {'`', "◆"},
            {'f', "°"}, {'g', "±"}, {'~', "·"}, {'y', "≤"}, {'z', "≥"}, {'{', "π"}, {'}', "£"},
        };
        for (const auto& [name, glyph] : set)
            if (name == c) return glyph;
        return {};
    }

    static int pc(int ansi) {
        static constexpr int from_ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return from_ansi[ansi & 7];
    }

    void sgr(const std::vector<int>& params) {
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int p = params[i];
            if (p == 0)
                fg = 7, bg = 0, bold = reverse = underline = false;
            else if (p == 1)
                bold = true;
            else if (p == 7)
                reverse = true;
            else if (p == 4)
                underline = true;
            else if (p >= 30 && p <= 37)
                fg = pc(p - 30);
            else if (p >= 90 && p <= 97)
                fg = pc(p - 90) + 8;
            else if (p >= 40 && p <= 47)
                bg = pc(p - 40);
            else if (p >= 100 && p <= 107)
                bg = pc(p - 100) + 8;
            else if (p == 38 && i + 2 < params.size())
                fg = pc(params[i + 2]) + (params[i + 2] >= 8 ? 8 : 0), i += 2;
            else
                ADD_FAILURE() << "unexpected SGR " << p;
        }
    }

    void put(const std::string& g) {
        if (col >= width) {  // late wrap
            col = 0;
            if (++row >= height) row = height - 1, ++scrolls;
        }
        const int i = row * width + col;
        glyph[i] = g;
        text[i] = fg + (bold && fg < 8 ? 8 : 0);
        background[i] = bg;
        attrs[i] = (bold ? 1 : 0) | (reverse ? 2 : 0) | (underline ? 4 : 0);
        ++col;
        last = g;
    }

    // Erasing in the current background (bce), the cursor staying put.
    void erase(int count) {
        for (int c = col; c < col + count && c < width; ++c) {
            const int i = row * width + c;
            glyph[i] = " ";
            text[i] = fg;
            background[i] = bg;
            attrs[i] = 0;
        }
    }

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            if (bytes[i] == '\x0e' || bytes[i] == '\x0f') {
                shifted = bytes[i++] == '\x0e';
            } else if (bytes[i] == '\x1b' && i + 2 < bytes.size() &&
                       (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
                ASSERT_TRUE(bytes[i + 2] == '0' || bytes[i + 2] == 'B') << "unexpected character set";
                (bytes[i + 1] == '(' ? g0 : g1) = bytes[i + 2];
                i += 3;
            } else if (bytes[i] == '\x1b') {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[') << "only CSI sequences expected";
                std::size_t j = i + 2;
                std::vector<int> params{0};
                while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
                    if (bytes[j] == ';')
                        params.push_back(0);
                    else
                        params.back() = params.back() * 10 + (bytes[j] - '0');
                    ++j;
                }
                ASSERT_LT(j, bytes.size());
                const char final = bytes[j];
                if (final == 'H') {
                    row = std::max(params[0], 1) - 1;
                    col = (params.size() > 1 ? std::max(params[1], 1) : 1) - 1;
                } else if (final == 'm') {
                    sgr(params);
                } else if (final == 'X') {
                    erase(std::max(params[0], 1));
                } else if (final == 'K') {
                    erase(width - col);
                } else if (final == 'J') {
                    ASSERT_EQ(params[0], 2) << "only the whole screen is cleared";
                    for (int i = 0; i < height * width; ++i) {
                        glyph[i] = " ";
                        text[i] = fg;
                        background[i] = bce ? bg : -1;
                        attrs[i] = 0;
                    }
                } else if (final == 'b') {
                    // As the strictest terminals do: the character just before,
                    // and only a printable ASCII one.
                    ASSERT_FALSE(last.empty()) << "rep without a glyph just before it";
                    const bool ascii = last.size() == 1 && last[0] >= 0x20 && last[0] < 0x7f;
                    EXPECT_TRUE(ascii) << "rep after '" << last << "'";
                    for (int n = std::max(params[0], 1); ascii && n > 0; --n) put(last);
                } else {
                    ADD_FAILURE() << "unexpected sequence ending in " << final;
                }
                last.clear();
                i = j + 1;
            } else {
                const unsigned char lead = static_cast<unsigned char>(bytes[i]);
                const std::string graphic = (shifted ? g1 : g0) == '0' ? dec_graphic(bytes[i]) : "";
                const std::size_t length = lead < 0x80 || latin1 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
                if (!graphic.empty())
                    put(graphic);
                else if (latin1 && lead >= 0x80)
                    put(host::utf8_of(lead));
                else
                    put(bytes.substr(i, length));
                i += length;
            }
        }
    }

    // Whether the model shows exactly these cells: the glyphs, and the
    // colours that show (a blank has no visible text colour). Without
    // colours, the cells as the monochrome rule makes them: reverse,
    // underline and bold for intense.
    ::testing::AssertionResult shows(const cell* cells, bool colour = true) const {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const int i = r * width + c;
                const cell want = colour ? cells[r * cols + c] : mono::cell_of(cells[r * cols + c]);
                const bool blank = want.code == 0 || want.code == ' ' || want.code == 255;
                bool glyph_ok = blank
                                    ? glyph[i] == " " || glyph[i] == "\u00a0"
                                    : glyph[i] == (expected_glyphs.empty() ? host::cp437_glyph_utf8(want.code)
                                                                           : expected_glyphs[want.code]);
                const int want_background = (want.attr >> 4) & 7;
                bool look_ok;
                if (colour) {
                    look_ok = background[i] == want_background && (blank || text[i] == (want.attr & 15));
                    // A full block, or a half block of one colour, may show as
                    // a blank on that colour.
                    const bool one_colour =
                        want.code >= 220 && want.code <= 223 && (want.attr & 15) == want_background;
                    const int text_fill =
                        bright_backgrounds || (want.attr & 15) < 8 ? want.attr & 15 : want.attr & 7;
                    const int fill = as_block[want.code] ? text_fill
                                     : want.code == 219  ? want.attr & 15
                                     : one_colour        ? want_background
                                                         : -1;
                    if (fill >= 0 && glyph[i] == " " && background[i] == fill) look_ok = glyph_ok = true;
                } else {
                    // A block the terminal cannot draw is the reverse of its cell.
                    const bool block = !blank && as_block[want.code];
                    const bool reversed = mono::is_reverse(want.attr) != block;
                    const bool underlined = mono::is_underline(want.attr);
                    const bool bolded = mono::is_intense(want.attr);
                    if (block) glyph_ok = glyph[i] == " ";
                    look_ok = ((attrs[i] & 2) != 0) == reversed && ((attrs[i] & 4) != 0) == underlined &&
                              (blank || block || ((attrs[i] & 1) != 0) == bolded);
                }
                if (!glyph_ok || !look_ok) {
                    return ::testing::AssertionFailure()
                           << "cell " << r + 1 << "," << c + 1 << " shows '" << glyph[i] << "' " << text[i]
                           << "/" << background[i] << ", expected code " << int(want.code) << " attr "
                           << int(want.attr);
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
};

std::vector<cell> blank_frame(u8 attr = make_attr(7, 1)) {
    return std::vector<cell>(rows * cols, cell{' ', attr});
}

TEST(FrameEncoder, UnchangedFrameSendsNothing) {
    const auto frame = blank_frame();
    EXPECT_EQ(host::encode_frame(ansi(256), frame.data(), frame.data(), rows, cols), "");
}

TEST(FrameEncoder, OneChangedCellSendsAMoveItsColoursAndItsGlyph) {
    const auto caps = ansi(256);
    const auto before = blank_frame();
    auto after = before;
    after[9 * cols + 19] = cell{130, make_attr(14, 1)};
    EXPECT_EQ(host::encode_frame(caps, before.data(), after.data(), rows, cols),
              "\x1b[10;20H\x1b[0;93;44m\xc3\xa9");
}

TEST(FrameEncoder, PcColoursBecomeTheSameNamedTerminalColours) {
    struct colour_case {
        int pc;
        std::string sgr_256;  // SGR parameters with 16 colours or more
        std::string sgr_8;    // with 8: bold for the bright half
    };
    const std::vector<colour_case> cases = {
        {0, "30", "30"},    {1, "34", "34"},    {2, "32", "32"},    {3, "36", "36"},   {4, "31", "31"},
        {5, "35", "35"},    {6, "33", "33"},    {7, "37", "37"},    {8, "90", "1;30"}, {9, "94", "1;34"},
        {12, "91", "1;31"}, {14, "93", "1;33"}, {15, "97", "1;37"},
    };
    for (const colour_case& c : cases) {
        TABLE_CASE(cases, c);
        const std::vector<cell> frame(rows * cols, cell{'x', make_attr(c.pc, c.pc & 7)});
        // One SGR sequence: the reset, the text colour, the background.
        const std::string background = ";4" + std::to_string(host::ansi_colour(c.pc & 7)) + "m";
        EXPECT_EQ(host::encode_frame(ansi(256), nullptr, frame.data(), rows, cols).substr(0, 30),
                  ("\x1b[1;1H\x1b[0;" + c.sgr_256 + background + "xxxxxxxxxxxxxxxxxxxxxxxx").substr(0, 30))
            << c.pc;
        EXPECT_EQ(host::encode_frame(ansi(8), nullptr, frame.data(), rows, cols).substr(0, 30),
                  ("\x1b[1;1H\x1b[0;" + c.sgr_8 + background + "xxxxxxxxxxxxxxxxxxxxxxxx").substr(0, 30))
            << c.pc;
    }
}

TEST(FrameEncoder, ColoursAreSentOnlyWhenTheyChange) {
    std::vector<cell> frame(rows * cols, cell{'x', make_attr(15, 1)});
    for (int c = 40; c < 80; ++c) frame[c].attr = make_attr(14, 4);
    const std::string bytes = host::encode_frame(ansi(256), nullptr, frame.data(), rows, cols);
    // White on blue, yellow on red, white on blue again at row 2.
    EXPECT_EQ(bytes.find("\x1b[0;97;44m"), 6u);
    EXPECT_NE(bytes.find(std::string(40, 'x') + "\x1b[93;41m" + std::string(40, 'x')), std::string::npos);
    std::size_t sgr_count = 0;
    for (std::size_t at = bytes.find("m"); at != std::string::npos; at = bytes.find("m", at + 1)) ++sgr_count;
    EXPECT_EQ(sgr_count, 3u) << "one SGR sequence for each of the three colour pairs";
}

TEST(FrameEncoder, UnchangedRunsAreSkippedByAMoveOrRewrittenWhenShorter) {
    const auto caps = ansi(256);
    const auto before = blank_frame();
    auto after = before;
    after[4 * cols + 2] = cell{'a', make_attr(7, 1)};
    after[4 * cols + 5] = cell{'b', make_attr(7, 1)};   // two blanks between: rewritten
    after[4 * cols + 60] = cell{'c', make_attr(7, 1)};  // far: a move
    EXPECT_EQ(host::encode_frame(caps, before.data(), after.data(), rows, cols),
              "\x1b[5;3H\x1b[0;37;44ma  b\x1b[5;61Hc");
}

TEST(FrameEncoder, NothingReliesOnWrappingAfterTheLastColumn) {
    const auto before = blank_frame();
    auto after = before;
    after[cols - 1] = cell{'a', make_attr(7, 1)};
    after[cols] = cell{'b', make_attr(7, 1)};
    EXPECT_EQ(host::encode_frame(ansi(256), before.data(), after.data(), rows, cols),
              "\x1b[1;80H\x1b[0;37;44ma\x1b[2;1Hb");
}

TEST(FrameEncoder, BottomRightCellNeverScrollsTheTerminal) {
    struct corner_case {
        const char* what;
        bool late_wrap;
        bool margins;
        bool insert;
        int terminal_rows;
        std::string tail;  // how the last two cells are sent
    };
    const std::vector<corner_case> cases = {
        {"wrap waits for the next glyph", true, false, false, 25, "yz"},
        {"taller terminal", false, false, false, 30, "yz"},
        {"margins switched off", false, true, true, 25, "y\x1b[?7lz\x1b[?7h"},
        {"glyph inserted", false, false, true, 25, "y\x1b[25;79Hz\x1b[25;79H\x1b[@y"},
        {"neither: corner left", false, false, false, 25, "y"},
    };
    auto frame = blank_frame();
    frame[rows * cols - 2] = cell{'y', make_attr(7, 1)};
    frame[rows * cols - 1] = cell{'z', make_attr(7, 1)};
    const auto before = blank_frame();
    for (const corner_case& c : cases) {
        TABLE_CASE(cases, c);
        auto caps = ansi(256);
        caps.late_wrap = c.late_wrap;
        if (c.margins) caps.rmam = "\x1b[?7l", caps.smam = "\x1b[?7h";
        if (c.insert) caps.ich1 = "\x1b[@";
        const std::string bytes =
            host::encode_frame(caps, before.data(), frame.data(), c.terminal_rows, cols);
        EXPECT_EQ(bytes, "\x1b[25;79H\x1b[0;37;44m" + c.tail) << c.what;
    }
}

TEST(FrameEncoder, GlyphsAreTheCodePage437Ones) {
    const std::vector<std::pair<int, std::string>> glyphs = {
        {0, " "},   {1, "☺"},   {9, "○"},   {10, "◙"},  {13, "♪"},       {26, "→"},  {27, "←"},
        {65, "A"},  {127, "⌂"}, {130, "é"}, {133, "à"}, {176, "░"},      {179, "│"}, {186, "║"},
        {187, "╗"}, {188, "╝"}, {191, "┐"}, {192, "└"}, {196, "─"},      {200, "╚"}, {201, "╔"},
        {205, "═"}, {208, "╨"}, {210, "╥"}, {217, "┘"}, {218, "┌"},      {219, "█"}, {220, "▄"},
        {221, "▌"}, {222, "▐"}, {223, "▀"}, {225, "ß"}, {255, "\u00a0"},
    };
    for (const auto& [code, utf8] : glyphs) EXPECT_EQ(host::cp437_glyph_utf8(code), utf8) << code;
}

TEST(Cp437, EveryUpperGlyphMapsBackToItsCode) {
    for (int code = 128; code < 256; ++code) {
        const std::string utf8 = host::cp437_glyph_utf8(code);
        char32_t ch = static_cast<unsigned char>(utf8[0]) & (utf8.size() == 2 ? 0x1f : 0x0f);
        for (std::size_t i = 1; i < utf8.size(); ++i) ch = (ch << 6) | (utf8[i] & 0x3f);
        EXPECT_EQ(host::unicode_to_cp437(ch), code);
    }
    EXPECT_EQ(host::unicode_to_cp437(U'€'), -1);
    EXPECT_EQ(host::unicode_to_cp437(U'A'), 'A');
}

TEST(Cp437, TextForStandardOutputKeepsLineEnds) {
    EXPECT_EQ(host::cp437_text_to_utf8("caf\x82 \x85 la\r\nFIN\x09\n"), "café à la\r\nFIN\t\n");
}

// The ways a terminal switches to its alternate character set: as xterm does
// (G0 designated, and no block in its acsc), as st does (the same, with an
// sgr0 that leaves the set alone), as the Linux console and tmux do (SO and
// SI between G0 and a G1 that enacs makes the line-drawing set; the block in
// acsc), or not at all.
enum class alternate_set { g0, g0_kept_by_sgr0, shift, none };

// The terminal with the glyph set of a locale's character set, and of a font
// that lacks some characters.
host::terminal_caps in_locale(host::terminal_caps caps, alternate_set style, const std::string& codeset,
                              std::u32string font_lacks = U"") {
    if (style == alternate_set::g0 || style == alternate_set::g0_kept_by_sgr0) {
        caps.smacs = "\x1b(0", caps.rmacs = "\x1b(B";
        caps.sgr0 = style == alternate_set::g0 ? "\x1b(B\x1b[m" : "\x1b[m";
        caps.acsc = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    } else if (style == alternate_set::shift) {
        caps.smacs = "\x0e", caps.rmacs = "\x0f", caps.enacs = "\x1b(B\x1b)0", caps.sgr0 = "\x1b[m\x0f";
        caps.acsc = "++,,--..00``aaffgghhiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
    }
    host::glyph_source source;
    source.codeset = codeset;
    source.acsc = caps.acsc;
    source.smacs = caps.smacs;
    source.rmacs = caps.rmacs;
    if (!font_lacks.empty())
        source.font_has = [font_lacks](char32_t ch) { return font_lacks.find(ch) == std::u32string::npos; };
    caps.glyphs = host::make_glyph_set(source);
    return caps;
}

// What the screens' glyphs show as in each locale and terminal: the locale's
// own character where it has one, lines, corners and shades in the
// alternate set (double lines as single ones), stand-ins for the rest, half
// blocks as blanks in their text colour ("block").
TEST(LocaleGlyphs, EachGlyphShowsAsTheLocaleAndTheTerminalAllow) {
    const std::vector<u8> codes = {9,   26,  130, 133, 144, 176, 179, 186, 196, 201, 205,
                                   208, 210, 220, 221, 'A', 225, 248, 254, 24,  219};
    struct locale_case {
        const char* what;
        const char* codeset;
        alternate_set style;
        int colours;
        std::u32string font_lacks;
        std::vector<std::string> shown;  // for each of the codes
    };
    const std::vector<locale_case> cases = {
        {"UTF-8", "UTF-8", alternate_set::g0, 256, U"", {"○", "→", "é", "à", "É", "░", "│",
                                                         "║", "─", "╔", "═", "╨", "╥", "▄",
                                                         "▌", "A", "ß", "°", "■", "↑", "block"}},
        {"Latin-1 in xterm, 8 colours",
         "ISO-8859-1",
         alternate_set::g0,
         8,
         U"",
         {"o", ">", "é",     "à",     "É", "▒", "│", "│", "─", "┌",    "─",
          "┴", "┬", "block", "block", "A", "ß", "°", "#", "^", "block"}},
        {"C in tmux, 8 colours",
         "ANSI_X3.4-1968",
         alternate_set::shift,
         8,
         U"",
         {"o", ">", "e",     "a",     "E", "▒", "│", "│", "─", "┌", "─",
          "┴", "┬", "block", "block", "A", "B", "o", "#", "^", "█"}},
        {"Latin-1 without an alternate set",
         "ISO-8859-1",
         alternate_set::none,
         256,
         U"",
         {"o", ">", "é",     "à",     "É", ":", "|", "|", "-", "+",    "-",
          "+", "+", "block", "block", "A", "ß", "°", "#", "^", "block"}},
        {"UTF-8 on a console font without half blocks, circle and double lines",
         "UTF-8",
         alternate_set::shift,
         256,
         U"○▄▌▀▐║═╔╨╥",
         {"o", "→", "é",     "à",     "É", "░", "│", "│", "─", "┌",    "─",
          "┴", "┬", "block", "block", "A", "ß", "°", "■", "↑", "block"}},
    };
    for (const locale_case& c : cases) {
        TABLE_CASE(cases, c);
        const host::terminal_caps caps = in_locale(ansi(c.colours), c.style, c.codeset, c.font_lacks);
        model_terminal terminal;
        terminal.latin1 = !host::is_utf8(c.codeset);
        terminal.bright_backgrounds = c.colours >= 16;
        terminal.expected_glyphs.assign(256, "?");
        // The codes one by one with blanks between, then side by side.
        std::vector<cell> frame = blank_frame();
        for (std::size_t k = 0; k < codes.size(); ++k) {
            frame[2 * cols + 2 * k] = cell{codes[k], make_attr(14, 1)};
            frame[4 * cols + k] = cell{codes[k], make_attr(14, 1)};
            if (c.shown[k] == "block")
                terminal.as_block[codes[k]] = true;
            else
                terminal.expected_glyphs[codes[k]] = c.shown[k];
        }
        const std::string bytes = caps.enacs + host::encode_frame(caps, nullptr, frame.data(), rows, cols);
        terminal.feed(bytes);
        EXPECT_TRUE(terminal.shows(frame.data())) << c.what;
        if (std::string(c.codeset) == "ANSI_X3.4-1968") {
            EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char b) { return (b & 0x80) == 0; }))
                << "only 7-bit bytes in the C locale";
        }
    }
}

// What standard output gets of a text: the locale's characters, stand-ins for
// those it lacks, line ends and other control codes as they are.
TEST(LocaleGlyphs, TextForStandardOutputIsInTheLocalesCharacterSet) {
    const struct {
        const char* codeset;
        std::string out;
    } cases[] = {
        {"UTF-8", "café à la\r\n\t─\t═\n"},
        {"ISO-8859-1", "caf\xe9 \xe0 la\r\n\t-\t-\n"},
        {"ANSI_X3.4-1968", "cafe a la\r\n\t-\t-\n"},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        EXPECT_EQ(host::cp437_text_for_locale("caf\x82 \x85 la\r\n\x09\xc4\x09\xcd\n", c.codeset), c.out);
    }
}

// The character set comes from the locale that the environment names, as
// setlocale(LC_CTYPE, "") takes it: one that is not installed is C.
TEST(LocaleGlyphs, CharacterSetComesFromTheEnvironmentsLocale) {
    struct saved_variable {
        const char* name;
        std::optional<std::string> value;
    };
    saved_variable saved[] = {{"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", std::nullopt}};
    for (saved_variable& v : saved) {
        if (const char* now = std::getenv(v.name)) v.value = now;
        unsetenv(v.name);
    }
    const struct {
        const char* lc_all;
        const char* lang;
        bool utf8;
    } cases[] = {
        {nullptr, "C", false},     {nullptr, "C.UTF-8", true},
        {"C", "C.UTF-8", false},   {nullptr, "xx_YY.UTF-8-not-installed", false},
        {nullptr, nullptr, false},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        if (c.lc_all) setenv("LC_ALL", c.lc_all, 1);
        if (c.lang) setenv("LANG", c.lang, 1);
        EXPECT_EQ(host::is_utf8(host::locale_codeset()), c.utf8) << host::locale_codeset();
        unsetenv("LC_ALL");
        unsetenv("LANG");
    }
    for (const saved_variable& v : saved)
        if (v.value) setenv(v.name, v.value->c_str(), 1);
}

// What the model is to show for each code of the terminal's glyph set: each
// glyph's bytes alone, in its character set, and the blocks.
void expect_glyph_set(model_terminal& terminal, const host::terminal_caps& caps, const std::string& codeset) {
    terminal.latin1 = !host::is_utf8(codeset);
    terminal.bright_backgrounds = caps.colours >= 16;
    terminal.expected_glyphs.assign(256, "");
    for (int code = 0; code < 256; ++code) {
        const host::glyph_set::glyph& g = caps.glyphs.of[code];
        terminal.as_block[code] = g.how == host::glyph_set::kind::block;
        model_terminal alone;
        alone.latin1 = terminal.latin1;
        const bool alternate = g.how == host::glyph_set::kind::alternate;
        alone.feed(caps.enacs + (alternate ? caps.glyphs.smacs : caps.glyphs.rmacs) + g.bytes);
        terminal.expected_glyphs[code] = alone.glyph[0];
    }
}

// Random edits over many frames: after each frame's bytes, the terminal shows
// exactly the cells, whatever the colours, the gaps between changes and the
// blanks, with the terminal's state carried from frame to frame or not.
TEST(FrameEncoder, TerminalFollowsEveryFrame) {
    struct variant {
        const char* what;
        int colours;
        bool erase;           // ech, el and bce
        bool carry_state;     // the state of one frame is the next one's start
        bool repeat = false;  // rep
        const char* codeset = "UTF-8";
        alternate_set style = alternate_set::none;
    };
    const variant variants[] = {
        {"8 colours", 8, false, false},
        {"256 colours", 256, false, false},
        {"256 colours, erasing", 256, true, false},
        {"256 colours, erasing, state carried", 256, true, true},
        {"8 colours, erasing, state carried", 8, true, true},
        {"no colours, attributes", 0, false, true},
        {"no colours, erasing", 0, true, true},
        {"256 colours, erasing, repeat, state carried", 256, true, true, true},
        {"256 colours, repeat", 256, false, false, true},
        {"no colours, repeat", 0, false, true, true},
        {"Latin-1, xterm's alternate set, erasing, state carried", 256, true, true, false, "ISO-8859-1",
         alternate_set::g0},
        {"C, shifted alternate set, 8 colours, repeat, state carried", 8, false, true, true, "ANSI_X3.4-1968",
         alternate_set::shift},
        {"C, shifted alternate set, no colours", 0, true, true, false, "ANSI_X3.4-1968",
         alternate_set::shift},
        {"C, st's alternate set, 8 colours, state carried", 8, false, true, false, "ANSI_X3.4-1968",
         alternate_set::g0_kept_by_sgr0},
    };
    for (const variant& v : variants) {
        TABLE_CASE(variants, v);
        auto caps = ansi(v.colours);
        if (v.colours == 0) caps.setaf = caps.setab = "", caps.rev = "\x1b[7m", caps.smul = "\x1b[4m";
        if (v.erase) caps.ech = "\x1b[%p1%dX", caps.el = "\x1b[K", caps.bce = true;
        if (v.repeat) caps.rep = "%p1%c\x1b[%p2%{1}%-%db";
        caps = in_locale(caps, v.style, v.codeset);
        std::mt19937 random(v.colours + (v.erase ? 1 : 0) + (v.carry_state ? 2 : 0));
        model_terminal terminal;
        terminal.bce = caps.bce;
        expect_glyph_set(terminal, caps, v.codeset);
        terminal.feed(caps.enacs);
        host::terminal_state state;
        std::vector<cell> shown = blank_frame();
        terminal.feed(host::encode_frame(caps, nullptr, shown.data(), rows, cols, state));
        ASSERT_TRUE(terminal.shows(shown.data(), v.colours > 0)) << v.what;
        for (int frame = 0; frame < 200; ++frame) {
            std::vector<cell> next = shown;
            // Now and then a new screen: a backdrop of one colour or of full
            // blocks, which a clear may draw for less.
            if (random() % 8 == 0) {
                const u8 code = random() % 2 ? ' ' : 219;
                next.assign(rows * cols, cell{code, static_cast<u8>(random() % 128)});
            }
            const int edits = random() % 40;
            for (int e = 0; e < edits; ++e) {
                const int at = random() % (rows * cols);
                const int run = 1 + random() % (random() % 4 ? 12 : 90);
                const u8 attr = static_cast<u8>(random() % 128);
                const bool blanks = random() % 3 == 0;
                const int one_glyph =
                    random() % 3 == 0 ? static_cast<int>(random() % 256) : -1;  // a run of it
                for (int k = at; k < at + run && k < rows * cols; ++k) {
                    const u8 code = one_glyph >= 0 ? static_cast<u8>(one_glyph)
                                    : blanks       ? static_cast<u8>(random() % 2 ? ' ' : 0)
                                                   : static_cast<u8>(random() % 256);
                    next[k] = cell{code, random() % 3 ? attr : next[k].attr};
                }
            }
            if (!v.carry_state) state = host::terminal_state{};
            terminal.feed(host::encode_frame(caps, shown.data(), next.data(), rows, cols, state));
            ASSERT_TRUE(terminal.shows(next.data(), v.colours > 0)) << "frame " << frame << ", " << v.what;
            ASSERT_EQ(terminal.scrolls, 0);
            shown = next;
        }
    }
}

TEST(FrameEncoder, TerminfoEntryGivesTheCapabilities) {
    if (!host::terminfo_load("xterm-256color", -1)) GTEST_SKIP() << "no terminfo entry for xterm-256color";
    const host::terminal_caps caps = host::caps_from_terminfo();
    EXPECT_EQ(caps.colours, 256);
    EXPECT_TRUE(caps.auto_margins);
    EXPECT_EQ(host::with_params(caps.cup, 9, 19), "\x1b[10;20H");
    EXPECT_EQ(host::with_params(caps.setaf, 11), "\x1b[93m");
    EXPECT_FALSE(caps.smcup.empty());
    EXPECT_FALSE(caps.civis.empty());
}

// Inside tmux or screen, a TERM that claims rep is not believed: tmux repeats
// only ASCII characters, screen nothing, so runs of box glyphs would show as
// one glyph.
TEST(FrameEncoder, RepIsNotUsedInsideTmuxOrScreen) {
    if (!host::terminfo_load("xterm-256color", -1)) GTEST_SKIP() << "no terminfo entry for xterm-256color";
    struct saved_variable {
        const char* name;
        std::optional<std::string> value;
    };
    saved_variable saved[] = {{"TMUX", std::nullopt}, {"STY", std::nullopt}};
    for (saved_variable& v : saved) {
        if (const char* now = std::getenv(v.name)) v.value = now;
        unsetenv(v.name);
    }
    EXPECT_FALSE(host::caps_from_terminfo().rep.empty()) << "xterm-256color has rep";
    const struct {
        const char* variable;
        const char* value;
    } cases[] = {{"TMUX", "/tmp/tmux-0/default,1,0"}, {"STY", "1234.pts-0.host"}};
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        setenv(c.variable, c.value, 1);
        EXPECT_TRUE(host::caps_from_terminfo().rep.empty()) << c.variable;
        unsetenv(c.variable);
    }
    for (const saved_variable& v : saved)
        if (v.value) setenv(v.name, v.value->c_str(), 1);
}

// Each terminal type a user may have, from its terminfo entry: no padding
// ever reaches the terminal as text, and the screen is drawn by colours,
// or by attributes where the terminal has fewer than 8.
TEST(FrameEncoder, EveryTerminalTypeGetsItsOwnCapabilitiesWithoutPaddingText) {
    struct type_case {
        const char* term;
        bool colour;
        bool alternate_screen;
    };
    const type_case cases[] = {
        {"xterm-256color", true, true}, {"tmux-256color", true, true}, {"screen", true, true},
        {"linux", true, false},         {"vt220", false, false},       {"vt100", false, false},
        {"vt102", false, false},
    };
    std::vector<cell> frame(rows * cols, cell{' ', make_attr(7, 1)});
    for (int c = 10; c < 30; ++c) frame[5 * cols + c] = cell{'x', make_attr(0, 4)};  // a highlight
    for (const type_case& c : cases) {
        TABLE_CASE(cases, c);
        if (!host::terminfo_load(c.term, -1)) {
            ADD_FAILURE() << "no terminfo entry for " << c.term << " (ncurses-term)";
            continue;
        }
        const host::terminal_caps caps = host::caps_from_terminfo();
        host::terminal_state state;
        std::string bytes = host::encode_frame(caps, nullptr, frame.data(), rows, cols, state);
        bytes += host::encode_cursor(caps, state, true, 3, 4);
        for (const std::string& cap : {caps.sgr0, caps.clear, caps.smcup, caps.rmcup, caps.civis, caps.cnorm})
            bytes += cap;
        EXPECT_EQ(bytes.find("$<"), std::string::npos) << c.term;
        EXPECT_EQ(!caps.rmcup.empty(), c.alternate_screen) << c.term;
        if (!c.colour) {
            EXPECT_NE(bytes.find(caps.rev + "xxxxxxxxxxxxxxxxxxxx"), std::string::npos)
                << c.term << ": the highlight shows reversed";
        } else {
            // Blue, alone or among the parameters of one SGR sequence.
            const std::string blue = host::with_params(caps.setab, 1).substr(2);
            EXPECT_TRUE(bytes.find("\x1b[" + blue) != std::string::npos ||
                        bytes.find(";" + blue) != std::string::npos)
                << c.term;
        }
    }
}

// A run of one printable ASCII character is the character and rep where the
// terminal has rep and that is shorter; never into the bottom-right cell of a
// terminal that would scroll there. Any other glyph is never repeated:
// many terminals repeat only ASCII, and would show a line with gaps.
TEST(FrameEncoder, RunsOfOneAsciiCharacterAreRepeated) {
    auto times = [](const std::string& glyph, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += glyph;
        return s;
    };
    const std::string line = "\xe2\x94\x80";  // code 196
    const struct {
        const char* name;
        bool rep;
        unsigned char code;
        int row, from, to;  // the run, columns from 0
        std::string glyphs;
    } cases[] = {
        {"a run of 30", true, '=', 4, 10, 40, "=\x1b[29b"},
        {"no rep", false, '=', 4, 10, 40, times("=", 30)},
        {"four: rep is no shorter", true, '=', 4, 10, 14, "===="},
        {"to the last column", true, '=', 4, 70, 80, "=\x1b[9b"},
        // Where the margins stay on and nothing can be inserted, that cell is left.
        {"to the bottom-right cell", true, '=', 24, 70, 80, "=\x1b[8b"},
        {"a box line is not repeated", true, 196, 4, 10, 40, times(line, 30)},
        {"a shade is not repeated", true, 176, 4, 10, 40, times("\u2591", 30)},
        {"a line of code 127 is not repeated", true, 127, 4, 10, 40, times("\u2302", 30)},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        auto caps = ansi(256);
        caps.late_wrap = false;  // the bottom-right cell would scroll
        if (c.rep) caps.rep = "%p1%c\x1b[%p2%{1}%-%db";
        const auto before = blank_frame();
        auto after = before;
        for (int col = c.from; col < c.to; ++col) after[c.row * cols + col] = cell{c.code, make_attr(7, 1)};
        const std::string bytes = host::encode_frame(caps, before.data(), after.data(), rows, cols);
        const std::string move = host::with_params(caps.cup, c.row, c.from) + "\x1b[0;37;44m";
        EXPECT_EQ(bytes, move + c.glyphs);
    }
}

// A full block, and a half block whose halves have one colour, look like a
// blank on that colour: sent so (one byte, no gap between rows in fonts
// whose blocks do not fill the cell) where the terminal has that colour as a
// background; where it has not (a bright colour on 8 colours), or where the
// halves differ, the glyph is sent. A cell that changes only between the two
// forms changes nothing.
TEST(FrameEncoder, FullBlocksAreSentAsBlanksOnTheirColour) {
    const struct {
        const char* name;
        int colours;
        cell block;
        std::string sent;  // after the move, on blue where the terminal showed '.'
    } cases[] = {
        {"full block, 16 colours", 256, {219, make_attr(3, 1)}, "\x1b[0;46m "},
        {"bright full block, 16 colours", 256, {219, make_attr(14, 1)}, "\x1b[0;103m "},
        {"full block, 8 colours", 8, {219, make_attr(3, 1)}, "\x1b[0;46m "},
        {"bright full block, 8 colours: the glyph", 8, {219, make_attr(14, 1)}, "\x1b[0;1;33;44m\u2588"},
        {"upper half of one colour", 256, {223, make_attr(2, 2)}, "\x1b[0;42m "},
        {"lower half of one colour", 256, {220, make_attr(2, 2)}, "\x1b[0;42m "},
        {"upper half of two colours: the glyph", 256, {223, make_attr(2, 1)}, "\x1b[0;32;44m\u2580"},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        const auto caps = ansi(c.colours);
        const auto before = blank_frame();
        auto after = before;
        after[4 * cols + 10] = c.block;
        EXPECT_EQ(host::encode_frame(caps, before.data(), after.data(), rows, cols), "\x1b[5;11H" + c.sent);
        // The same look drawn the other way is no change.
        auto other = after;
        const bool as_blank = c.sent.back() == ' ';
        const int fill = c.block.code == 219 ? c.block.attr & 15 : (c.block.attr >> 4) & 7;
        if (as_blank) other[4 * cols + 10] = cell{' ', make_attr(7, fill)};
        if (as_blank && fill < 8) {
            EXPECT_EQ(host::encode_frame(caps, after.data(), other.data(), rows, cols), "") << c.name;
        }
    }
    // Without colours the monochrome table decides, as before: light grey
    // blocks on blue are blanks like the blue around them, sent as nothing.
    auto mono_caps = ansi(0);
    mono_caps.setaf = mono_caps.setab = "", mono_caps.rev = "\x1b[7m";
    const auto before = blank_frame();
    auto after = before;
    after[4 * cols + 10] = cell{219, make_attr(7, 1)};
    EXPECT_EQ(host::encode_frame(mono_caps, before.data(), after.data(), rows, cols), "");
}

// A change of screen that leaves little of the old one is sent as a clear in
// the background that leaves the fewest cells, and the cells on it, when that
// is shorter than the changed cells: in a colour only where clearing fills
// with it (bce) and the terminal is no larger than the display.
TEST(FrameEncoder, AClearComesFirstOnlyWhereItIsShorter) {
    const struct {
        const char* name;
        bool bce;
        int terminal_rows;
        bool small_change;
        std::string starts;  // "": no clear
    } cases[] = {
        {"a new screen on red", true, 25, false, "\x1b[41m\x1b[H\x1b[2J"},
        {"a terminal larger than the display: the terminal's own background", true, 30, false, ""},
        {"no bce: the terminal's own background", false, 25, false, ""},
        {"a small change: no clear", true, 25, true, ""},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        auto caps = ansi(256);
        caps.ech = "\x1b[%p1%dX", caps.el = "\x1b[K", caps.bce = c.bce;
        std::vector<cell> before(rows * cols, cell{'.', make_attr(7, 1)});
        for (int r = 0; r < rows; r += 2) before[r * cols + 40] = cell{'|', make_attr(15, 1)};
        auto after = c.small_change ? before : std::vector<cell>(rows * cols, cell{219, make_attr(4, 1)});
        after[12 * cols + 30] = cell{'x', make_attr(15, 4)};
        model_terminal terminal;
        terminal.height = c.terminal_rows;
        for (auto* v : {&terminal.text, &terminal.background, &terminal.attrs})
            v->resize(c.terminal_rows * cols);
        terminal.glyph.resize(c.terminal_rows * cols, "?");
        terminal.bce = c.bce;
        host::terminal_state state;
        terminal.feed(host::encode_redraw(caps, before.data(), c.terminal_rows, cols, state));
        ASSERT_TRUE(terminal.shows(before.data()));
        const std::string bytes =
            host::encode_frame(caps, before.data(), after.data(), c.terminal_rows, cols, state);
        terminal.feed(bytes);
        EXPECT_TRUE(terminal.shows(after.data()));
        if (c.starts.empty())
            EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos) << bytes.size() << " bytes";
        else
            EXPECT_EQ(bytes.substr(0, c.starts.size()), c.starts) << bytes.size() << " bytes";
        if (!c.small_change && c.bce && c.terminal_rows == rows) {
            EXPECT_LT(bytes.size(), 40u);
        }
    }
}

// A clear homes the cursor: whatever the encoder knew of its place before
// counts no more, wherever the first cell drawn after it lies.
TEST(FrameEncoder, AClearForgetsWhereTheCursorWas) {
    const struct {
        const char* name;
        int row, col;  // the cursor before the frame
    } cases[] = {
        {"on the first cell drawn", 12, 30},
        {"left of it on its row", 12, 27},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        auto caps = ansi(256);
        caps.ech = "\x1b[%p1%dX", caps.el = "\x1b[K", caps.bce = true;
        const std::vector<cell> before(rows * cols, cell{'.', make_attr(7, 1)});
        std::vector<cell> after(rows * cols, cell{' ', make_attr(7, 4)});
        after[12 * cols + 30] = cell{'x', make_attr(15, 4)};
        model_terminal terminal;
        host::terminal_state state;
        terminal.feed(host::encode_redraw(caps, before.data(), rows, cols, state));
        terminal.feed(host::encode_cursor(caps, state, true, c.row, c.col));
        ASSERT_EQ(terminal.row, c.row);
        const std::string bytes = host::encode_frame(caps, before.data(), after.data(), rows, cols, state);
        ASSERT_NE(bytes.find("\x1b[2J"), std::string::npos) << "a clear first";
        terminal.feed(bytes);
        EXPECT_TRUE(terminal.shows(after.data()));
    }
}

// After a clear, a frame from an unknown picture leaves out the blanks that
// the cleared terminal shows already: every plain blank on a terminal without
// colours; none where the cells have a background colour.
TEST(FrameEncoder, AClearedTerminalGetsNoPlainBlanks) {
    const struct {
        const char* name;
        int colours;
        bool few_bytes;
    } cases[] = {{"no colours", 0, true}, {"8 colours", 8, false}};
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        auto caps = ansi(c.colours);
        if (c.colours == 0) caps.setaf = caps.setab = "", caps.rev = "\x1b[7m";
        auto frame = blank_frame(make_attr(7, 0));
        frame[3 * cols + 4] = cell{'x', make_attr(7, 0)};
        frame[9 * cols + 0] = cell{' ', make_attr(0, 4)};  // a highlight: reverse without colours
        host::terminal_state state;
        state.row = state.col = 0;
        state.cleared = true;
        const std::string bytes = host::encode_frame(caps, nullptr, frame.data(), rows, cols, state);
        if (c.few_bytes) {
            EXPECT_EQ(bytes, "\x1b[4;5H\x1b[mx\x1b[10;1H\x1b[7m ");
        } else {
            EXPECT_GT(bytes.size(), 100u) << "every cell's background is sent";
        }
        EXPECT_FALSE(state.cleared) << "used once";
    }
}

// Delays are sent as pad characters only where the terminal needs them, as
// ncurses decides: not on a terminal with XON/XOFF flow control, always
// where the delay is mandatory, and by the terminal's speed.
TEST(FrameEncoder, DelaysPadOnlyWhereTheTerminalNeedsThem) {
    // At 38400 bits a second, nine bits a character: 4.27 pad characters a
    // millisecond.
    const struct {
        const char* name;
        const char* term;
        const char* cap;
        std::string expected;
    } cases[] = {
        {"flow control (xon): no padding", "vt100", "clear", "\x1b[H\x1b[J"},
        {"flow control, a delay on an attribute", "vt100", "bold", "\x1b[1m"},
        {"no flow control: 200 ms padded", "tvi925", "flash",
         "\x1b"
         "b" +
             std::string(853, '\0') +
             "\x1b"
             "d"},
        {"a mandatory delay is padded", "adm3a", "clear", std::string("\x1a\0\0\0\0", 5)},
    };
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    cfsetospeed(&t, B38400);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        if (!host::terminfo_load(c.term, slave)) {
            ADD_FAILURE() << "no terminfo entry for " << c.term << " (ncurses-term)";
            continue;
        }
        EXPECT_EQ(host::padded(host::terminfo_string(c.cap)), c.expected);
    }
    host::terminfo_unload();
    close(master);
    close(slave);
}

// With the terminal's state carried over, a frame after one keystroke sends
// exactly what changed: the move, the glyphs, and colours only when they
// differ from the pen in force.
TEST(FrameEncoder, CarriedStateSendsOnlyTheFloor) {
    auto caps = ansi(256);
    caps.ech = "\x1b[%p1%dX", caps.el = "\x1b[K", caps.bce = true;
    caps.civis = "\x1b[?25l";
    std::vector<cell> before(rows * cols, cell{'.', make_attr(7, 1)});
    host::terminal_state state;
    host::encode_frame(caps, nullptr, before.data(), rows, cols, state);
    EXPECT_EQ(host::encode_cursor(caps, state, false, 0, 0), "\x1b[?25l");
    EXPECT_EQ(host::encode_cursor(caps, state, false, 0, 0), "") << "the cursor is hidden once";

    auto after = before;
    after[10 * cols + 40] = cell{'5', make_attr(7, 1)};
    EXPECT_EQ(host::encode_frame(caps, before.data(), after.data(), rows, cols, state), "\x1b[11;41H5");
    auto third = after;
    third[11 * cols + 40] = cell{'6', make_attr(14, 4)};
    third[11 * cols + 41] = cell{'7', make_attr(14, 4)};
    EXPECT_EQ(host::encode_frame(caps, after.data(), third.data(), rows, cols, state),
              "\x1b[12;41H\x1b[93;41m67");
    // A blank whose text colour changed looks the same: nothing to send.
    auto fourth = third;
    fourth[0] = cell{' ', make_attr(7, 1)};
    auto fifth = fourth;
    fifth[0] = cell{' ', make_attr(12, 1)};
    EXPECT_EQ(host::encode_frame(caps, third.data(), fourth.data(), rows, cols, state), "\x1b[1;1H\x1b[44m ");
    EXPECT_EQ(host::encode_frame(caps, fourth.data(), fifth.data(), rows, cols, state), "");
}

TEST(FrameEncoder, RunsOfBlanksAreErased) {
    auto caps = ansi(256);
    caps.ech = "\x1b[%p1%dX", caps.el = "\x1b[K", caps.bce = true;
    std::vector<cell> before(rows * cols, cell{'.', make_attr(7, 1)});
    auto after = before;
    for (int c = 10; c < 40; ++c) after[2 * cols + c] = cell{' ', make_attr(7, 1)};
    after[2 * cols + 45] = cell{'z', make_attr(7, 1)};
    for (int c = 50; c < 80; ++c) after[3 * cols + c] = cell{' ', make_attr(7, 1)};
    host::terminal_state state;
    EXPECT_EQ(host::encode_frame(caps, before.data(), after.data(), rows, cols, state),
              "\x1b[3;11H\x1b[0;44m\x1b[30X\x1b[3;46H\x1b[37mz\x1b[4;51H\x1b[K");
    // Erasing leaves the cursor in place: before a change just after the run
    // it is chosen only when it is shorter with the move on than the blanks
    // written; with rep, blanks repeated go on to the next cell by themselves.
    auto near = before;
    for (int c = 10; c < 22; ++c) near[2 * cols + c] = cell{' ', make_attr(7, 1)};
    near[2 * cols + 24] = cell{'z', make_attr(7, 1)};
    EXPECT_EQ(host::encode_frame(caps, before.data(), near.data(), rows, cols),
              "\x1b[3;11H\x1b[0;44m\x1b[12X\x1b[3;25H\x1b[37mz");
    near[2 * cols + 22] = near[2 * cols + 23] = cell{' ', make_attr(7, 1)};
    caps.rep = "%p1%c\x1b[%p2%{1}%-%db";
    EXPECT_EQ(host::encode_frame(caps, before.data(), near.data(), rows, cols),
              "\x1b[3;11H\x1b[0;44m \x1b[13b\x1b[37mz");
    caps.rep.clear();
    // Without bce, erasing would show the terminal's own background: blanks
    // are written.
    caps.bce = false;
    EXPECT_EQ(host::encode_frame(caps, before.data(), after.data(), rows, cols).find("X"), std::string::npos);
}

TEST(FrameEncoder, TooSmallTerminalShowsWhatSizeIsNeeded) {
    const auto caps = ansi(8);
    EXPECT_EQ(host::encode_notice(caps, 20, 70),
              "\x1b[m\x1b[H\x1b[2J\x1b[10;10HPlease enlarge the terminal to 80 x 25 (now 70 x 20)");
    EXPECT_EQ(host::encode_notice(caps, 10, 30),
              "\x1b[m\x1b[H\x1b[2J\x1b[5;2HPlease enlarge the terminal\x1b[6;4Hto 80 x 25 (now 30 x 10)");
}

// The notice as a terminal of that size shows it: the rows that hold text,
// trimmed. A line wider than the terminal would wrap onto the next row.
std::vector<std::string> notice_lines(int terminal_rows, int terminal_cols) {
    model_terminal terminal;
    terminal.height = terminal_rows;
    terminal.width = terminal_cols;
    terminal.feed(host::encode_notice(ansi(8), terminal_rows, terminal_cols));
    std::vector<std::string> lines;
    for (int r = 0; r < terminal_rows; ++r) {
        std::string line;
        for (int c = 0; c < terminal_cols; ++c) {
            const std::string& g = terminal.glyph[r * terminal_cols + c];
            line += g == "?" ? " " : g;
        }
        const auto begin = line.find_first_not_of(' ');
        if (begin != std::string::npos)
            lines.push_back(line.substr(begin, line.find_last_not_of(' ') + 1 - begin));
    }
    EXPECT_EQ(terminal.scrolls, 0);
    return lines;
}

TEST(FrameEncoder, NarrowTerminalFoldsTheNoticeKeepingBothSizes) {
    struct notice_case {
        int rows, cols;
        std::vector<std::string> shown;
    };
    const notice_case cases[] = {
        {10, 20, {"Please enlarge the", "terminal to 80 x 25", "(now 20 x 10)"}},
        {4, 24, {"Please enlarge the", "terminal to 80 x 25", "(now 24 x 4)"}},
        {24, 10, {"Please", "enlarge", "the", "terminal", "to 80 x 25", "(now", "10 x 24)"}},
        // Too few rows for all of it: the sizes are kept.
        {3, 10, {"to 80 x 25", "(now", "10 x 3)"}},
        {1, 12, {"(now 12 x 1)"}},
        // Narrower than a size: cut to the width, never wrapped.
        {2, 5, {"(now", "5 x 2"}},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        EXPECT_EQ(notice_lines(c.rows, c.cols), c.shown);
    }
}

}  // namespace
