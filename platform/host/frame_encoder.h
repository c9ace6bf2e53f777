// The bytes that bring a terminal from one frame of the PC's text display to
// the next: only the cells that changed, with cursor moves and colour changes
// only where they are needed, glyphs in UTF-8.
#pragma once

#include <string>

#include "platform/host/terminfo.h"
#include "platform/platform.h"

namespace host {

// The terminal's colour number of a PC colour index 0 to 7.
int ansi_colour(int pc_colour);

// The bytes that change the terminal from showing `previous` (nullptr: an
// unknown picture, so every cell is sent) to showing `next`, each an 80 by 25
// array placed at the terminal's top left. The terminal is
// terminal_rows by terminal_cols cells, at least 80 by 25; when it is exactly
// that size the bottom-right cell is written without scrolling the screen.
// The encoder assumes nothing of the terminal's cursor or colours on entry
// and leaves both undefined.
std::string encode_frame(const terminal_caps& caps, const platform::cell* previous,
                         const platform::cell* next, int terminal_rows, int terminal_cols);

// The bytes that show, on a terminal of terminal_rows by terminal_cols cells
// that is too small for the display, a short notice centred on the cleared
// terminal saying what size is needed.
std::string encode_notice(const terminal_caps& caps, int terminal_rows, int terminal_cols);

}  // namespace host
