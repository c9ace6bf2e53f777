// The bytes that bring a terminal from one frame of the PC's text display to
// the next: only the cells that visibly changed, with cursor moves, colour
// changes and erasures only where they are needed, glyphs as the terminal's
// glyph set (terminal_caps::glyphs) sends them.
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
    int alternate = -1;       // the alternate character set: 1 on, 0 off, -1 unknown
    // The terminal was cleared just before this frame (sgr0 and clear): it
    // shows blanks in its default look, which a frame from an unknown picture
    // then leaves as they are. The encoder sets it back once it has used it.
    bool cleared = false;
};

// The bytes that change the terminal from showing `previous` (nullptr: an
// unknown picture, so every cell is sent) to showing `next`, each an 80 by 25
// array placed at the terminal's top left. The terminal is
// terminal_rows by terminal_cols cells, at least 80 by 25; when it is exactly
// that size the bottom-right cell is written without scrolling the screen.
//
// What counts is what the terminal shows. A blank cell (code 0, 32 or 255)
// shows only its background, so its text colour is neither compared nor
// sent. A full block (219) in text colour F shows as a blank on background
// F, and so does a half block (220 to 223) whose two halves have one colour:
// they are compared and sent as such blanks wherever the terminal has F as a
// background (bright colours need 16). A block that the terminal's glyph set
// cannot draw (a half block outside UTF-8) is such a blank in any case. Runs
// of blanks are erased (ech, el) where the terminal erases in the current
// background (bce), and a run of one printable ASCII character is repeated
// (rep) where that is shorter; never another glyph, which many terminals do
// not repeat. When `previous`
// is given and clearing the terminal (in the cheapest background) and
// drawing on it costs fewer bytes than the changed cells, that is sent
// instead.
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

// The bytes that show `next` on a terminal whose picture and state are not
// known: a clear in the background that leaves the fewest cells to send
// (the terminal's own where it is larger than the display or does not erase
// in colour), then those cells; every cell where the terminal cannot clear.
// The state starts afresh.
std::string encode_redraw(const terminal_caps& caps, const platform::cell* next, int terminal_rows,
                          int terminal_cols, terminal_state& state);

// The bytes that show or hide the cursor, shown at (row, col) from 0, sending
// only what differs from the state.
std::string encode_cursor(const terminal_caps& caps, terminal_state& state, bool shown, int row, int col);

// The bytes that show, on a terminal of terminal_rows by terminal_cols cells
// that is too small for the display, a short notice centred on the cleared
// terminal saying what size is needed, folded to the terminal's width.
std::string encode_notice(const terminal_caps& caps, int terminal_rows, int terminal_cols);

}  // namespace host
