// How the colour screen shows on a display without colours: a monochrome
// adapter in mode 7 (MDA, Hercules, a VGA with a monochrome monitor) and a
// terminal without colours. Both take the same cells from here.
//
// Each cell becomes a glyph and one of the monochrome adapter's attributes:
// plain, intense, underlined or reverse. The colours map by one table:
//   - a red or magenta area (4, 5, 12, 13: highlights, key caps, title
//     bands, pressed buttons) and a bright area (9 to 15, drawn with a fill
//     glyph) are reverse;
//   - every other area is dark, so that the blue backdrop, the cyan and
//     light grey panels and the shadows show as blank cells;
//   - a bright text colour other than dark grey (9 to 15) is intense, but
//     not on a reverse area, which is plain reverse whatever its text
//     (the hot-key marker, a pressed button);
//   - text on light grey is underlined, so that what stands on a light grey
//     bar (the menu's labels, the chosen hot-key line) stands apart from the
//     same text on the panels around it.
// A glyph that only fills with colour (the full block, a cell whose text
// colour is its background, the half blocks) shows the colours it fills
// with as areas: the full block in light grey on blue is a blank like the
// blue around it, a half block between a dark and a reverse area is the half
// that is reverse, drawn plain. Lines, blocks and shades are never
// underlined.
#pragma once

#include "platform/platform.h"

namespace mono {

// The monochrome adapter's attribute bytes: the five that every monochrome
// display shows apart. Intense reverse (78h) is not among them: dark grey or
// nothing on light grey on many a VGA and EGA with a monochrome monitor.
constexpr u8 plain = 0x07;
constexpr u8 intense = 0x0f;
constexpr u8 underline = 0x01;
constexpr u8 intense_underline = 0x09;
constexpr u8 reverse = 0x70;

constexpr bool is_reverse(u8 attr) { return (attr & 0x77) == reverse; }
constexpr bool is_underline(u8 attr) { return (attr & 0x77) == underline; }
constexpr bool is_intense(u8 attr) { return (attr & 0x08) != 0; }

// The cell as it shows without colours: its glyph (a blank, code 32, where
// the cell is only an area) and a monochrome attribute.
platform::cell cell_of(platform::cell colour);
// cell_of() for count cells at once, from one array into another.
void cells_of(const platform::cell* colour, platform::cell* mono, int count);

}  // namespace mono
