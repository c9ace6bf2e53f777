// The text console: an 80x25 screen of cells with a text window, a text
// position, colours and line wrapping, drawn into the platform's display cells.
#pragma once

#include "platform/types.h"
#include "state/program_wide.h"  // console, among the program-wide variables

void set_video_mode(i16 mode);
void display_cursor(i16 on);
void clear_screen();
void set_text_window(i16 top, i16 left, i16 bottom, i16 right);
void set_text_position(i16 row, i16 column);
void set_text_colour(i16 colour);
void set_background_colour(i32 colour);
void output_text(const char* text);
// Font files mean nothing to a text-mode console; kept for the start-up call.
void register_fonts(const char* file_name);
