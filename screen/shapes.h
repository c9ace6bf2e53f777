// The fixed-size frames, boxes, panels, bars and blank fields of the screens.
// Every shape takes the column and then the row of its top left cell.
#pragma once

#include "platform/types.h"

// The row primitive of every shape and screen: line_buffer gets the first
// glyph, count cells of the fill glyph and the last glyph (0: none), cut at
// 79 characters.
void format_run(u8 first, u8 fill, i16 count, u8 last);
// Prints line_buffer as it stands at row, column.
void print_line_buffer_at(i16 row, i16 col);

void draw_panel(i16 col, i16 row);
void draw_shadowed_panel();
void draw_menu_panel(i16 col, i16 row);
void draw_frame_36x14(i16 col, i16 row);
void draw_frame_34x9(i16 col, i16 row);
void draw_item_box(i16 col, i16 row);
void draw_footer_frame(i16 col, i16 row);
void draw_centre_box(i16 col, i16 row);
void draw_double_frame_55x17(i16 col, i16 row);
void draw_double_frame_48x18(i16 col, i16 row);
void draw_choice_block(i16 col, i16 row);
void draw_label_bar(i16 col, i16 row);
void draw_bar_21(i16 col, i16 row);
void blank_26(i16 col, i16 row);
void blank_20(i16 col, i16 row);
void blank_22x3(i16 col, i16 row);
void draw_digits_1_to_5(i16 col, i16 row);
void draw_digits_6_to_0(i16 col, i16 row);
void set_black_on_cyan();
