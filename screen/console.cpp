// placeholder: being written
#include "screen/console.h"

console_state console;
void set_video_mode(i16) {}
void display_cursor(i16) {}
void clear_screen() {}
void set_text_window(i16, i16, i16, i16) {}
void set_text_position(i16, i16) {}
void set_text_colour(i16) {}
void set_background_colour(i32) {}
void output_text(const char*) {}
void register_fonts(const char*) {}
