// The bytes that bring a terminal from one frame of the PC's text display to
// the next: only the cells that visibly changed, with cursor moves, colour
// changes and erasures only where they are needed, glyphs in UTF-8.
#pragma once

#include <string>

#include "platform/host/terminal/terminfo.h"
#include "platform/platform.h"

namespace host {

// The terminal's colour number of a PC colour index 0 to 7.
int ansi_colour(int pc_colour);

// What is known of the terminal between frames: the pen (colours or
// attributes in force), the cursor's place and whether it shows. A fresh
// value knows nothing; the encoder keeps it up to date with what it sends.
struct terminal_state {
    bool pen_known = false;
    int text = -1;  // PC text colour; -1: the terminal's default
    int background = -1;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
    int row = -1;  // the cursor, from 0; -1: unknown
    int col = -1;
    int cursor_visible = -1;  // 1 shown, 0 hidden, -1 unknown
};

// The bytes that change the terminal from showing `previous` (nullptr: an
// unknown picture, so every cell is sent) to showing `next`, each an 80 by 25
// array placed at the terminal's top left. The terminal is
// terminal_rows by terminal_cols cells, at least 80 by 25; when it is exactly
// that size the bottom-right cell is written without scrolling the screen.
//
// A blank cell (code 0, 32 or 255) shows only its background, so its text
// colour is neither compared nor sent. Runs of blanks are erased (ech, el)
// where the terminal erases in the current background (bce).
//
// On a terminal with fewer than 8 colours the cells show as on a monochrome
// adapter (screen/monochrome.h): reverse video (or underline where the
// terminal has no reverse), underline, bold for intense, and blanks for the
// areas that only fill with colour.
std::string encode_frame(const terminal_caps& caps, const platform::cell* previous,
                         const platform::cell* next, int terminal_rows, int terminal_cols,
                         terminal_state& state);
// The same from a terminal of which nothing is known.
std::string encode_frame(const terminal_caps& caps, const platform::cell* previous,
                         const platform::cell* next, int terminal_rows, int terminal_cols);

// The bytes that show or hide the cursor, shown at (row, col) from 0, sending
// only what differs from the state.
std::string encode_cursor(const terminal_caps& caps, terminal_state& state, bool shown, int row, int col);

// The bytes that show, on a terminal of terminal_rows by terminal_cols cells
// that is too small for the display, a short notice centred on the cleared
// terminal saying what size is needed, folded to the terminal's width.
std::string encode_notice(const terminal_caps& caps, int terminal_rows, int terminal_cols);

}  // namespace host
