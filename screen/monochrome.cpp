// The colour-to-monochrome table and the glyphs that only fill with colour.
#include "screen/monochrome.h"

namespace mono {
namespace {

enum : u8 {
    lit = 1,     // its area is reverse
    bright = 2,  // its text is intense
    ruled = 4,   // text on it (as background) is underlined
};

constexpr u8 colours[16] = {
    0,             // 0 black
    0,             // 1 blue
    0,             // 2 green
    0,             // 3 cyan
    lit,           // 4 red
    lit,           // 5 magenta
    0,             // 6 brown
    ruled,         // 7 light grey
    0,             // 8 dark grey
    lit | bright,  // 9 light blue
    lit | bright,  // 10 light green
    lit | bright,  // 11 light cyan
    lit | bright,  // 12 light red
    lit | bright,  // 13 light magenta
    lit | bright,  // 14 yellow
    lit | bright,  // 15 white
};

constexpr u8 full_block = 219, lower_half = 220, left_half = 221, right_half = 222, upper_half = 223;

[[gnu::always_inline]] inline bool is_lit(int colour) { return (colours[colour & 15] & lit) != 0; }

// Glyphs that draw no letter: blanks, shades, lines and blocks.
bool is_blank(u8 code) { return code == 0 || code == ' ' || code == 255; }
bool is_graphic(u8 code) { return code >= 176 && code <= 223; }

[[gnu::always_inline]] inline platform::cell area(int colour) {
    return {' ', is_lit(colour) ? reverse : plain};
}

// The other half of the cell for each half block.
u8 opposite_half(u8 code) {
    switch (code) {
        case lower_half:
            return upper_half;
        case upper_half:
            return lower_half;
        case left_half:
            return right_half;
        default:
            return left_half;
    }
}

// Inline in cells_of(), whose loop a display runs over every cell of a frame.
[[gnu::always_inline]] inline platform::cell look_of(platform::cell colour) {
    const int text = colour.attr & 15;
    const int background = (colour.attr >> 4) & 7;
    const u8 code = colour.code;
    if (is_blank(code) || text == background) return area(background);
    if (code == full_block) return area(text);
    if (code >= lower_half && code <= upper_half) {
        // The half in the text colour and the other in the background's.
        if (is_lit(text) == is_lit(background)) return area(text);
        return {is_lit(text) ? code : opposite_half(code), plain};
    }
    const bool intense_text = (colours[text] & bright) != 0;
    u8 attr = intense_text ? intense : plain;
    if (is_lit(background)) {
        attr = reverse;
    } else if ((colours[background] & ruled) && !is_graphic(code)) {
        attr = intense_text ? intense_underline : underline;
    }
    return {code, attr};
}

}  // namespace

platform::cell cell_of(platform::cell colour) { return look_of(colour); }

void cells_of(const platform::cell* colour, platform::cell* mono, int count) {
    for (int i = 0; i < count; ++i) mono[i] = look_of(colour[i]);
}

}  // namespace mono
