/*
 * Turns a table of drawing steps into console output: draw_steps sets each step's colours, then
 * passes its place and value to the drawing its kind selects. Steps run in table order and later
 * ones overwrite earlier ones, so key caps must follow the text they cover. Runs and columns are
 * built in the shared line_buffer, which loses whatever it held.
 */
#include "setup/screen_steps.h"

#include "screen/console.h"
#include "screen/line_buffer.h"
#include "screen/message_lines.h"
#include "screen/shapes.h"
#include "setup/messages.h"

void set_colours(i16 text, i16 background) {
    set_text_colour(text);
    set_background_colour(background);
}

void print_run(i16 row, i16 column, u8 glyph, i16 count) {
    // A side glyph of 0 takes no cell, so the run begins exactly at column.
    format_run(0, glyph, count, 0);
    print_line_buffer_at(row, column);
}

void print_message(i16 row, i16 column, int file_number) {
    set_text_position(row, column);
    output_text(message(file_number));
}

void draw_steps(const screen_step* steps, int count) {
    for (int i = 0; i < count; ++i) {
        const screen_step& s = steps[i];
        set_colours(s.text_colour, s.background);
        switch (s.kind) {
            case step_kind::shape:
                s.shape(s.column, s.row);
                break;
            case step_kind::call:
                s.call();
                break;
            case step_kind::message:
                print_message(s.row, s.column, s.value);
                break;
            case step_kind::message_lines:
                print_message_lines(message(s.value), s.row, s.column, s.row, 1, 1, 3);
                break;
            case step_kind::glyph_run:
                print_run(s.row, s.column, static_cast<u8>(s.value), s.count);
                break;
            case step_kind::glyph_column:
                // One formatted cell serves every row: row 3 with count 19 fills rows 3 to 21.
                format_run(0, static_cast<u8>(s.value), 1, 0);
                for (i16 r = 0; r < s.count; ++r) print_line_buffer_at(static_cast<i16>(s.row + r), s.column);
                break;
            case step_kind::text:
                print_at(s.row, s.column, "%s", s.text);
                break;
        }
    }
}
