// The console's program-wide variables (screen/console): text window, text
// position, colours, cursor.
#pragma once

#include "platform/types.h"

struct console_state {
    i16 window_top = 1;
    i16 window_left = 1;
    i16 window_bottom = 25;
    i16 window_right = 80;
    i16 row = 1;     // text position, relative to the window
    i16 column = 1;  // text position, relative to the window
    i16 text_colour = 7;
    i16 background_colour = 0;
    i16 cursor_shown = 1;
};
