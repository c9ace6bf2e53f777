/*
 * Draws text into the platform's display cells, keeping its window, text position, colours and
 * cursor flag in the shared console variable. Window edges are 1-based screen positions, both ends
 * included, while row and column count from 1 inside the window. output_text stores each character
 * at the text position and advances it, wrapping and scrolling within the window. Functions that
 * move the position pass it on to the platform's cursor.
 */
#include "screen/console.h"

#include "platform/platform.h"

namespace {

constexpr i16 rows = platform::screen_rows;
constexpr i16 cols = platform::screen_cols;

i16 clamp(i16 value, i16 low, i16 high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}

// Takes 1-based screen positions and checks no range: row 2, column 1 is cell 80.
platform::cell* cell_at(i16 screen_row, i16 screen_col) {
    return platform::screen_cells() + (screen_row - 1) * cols + (screen_col - 1);
}

u8 current_attr() { return platform::make_attr(console.text_colour, console.background_colour); }

// Both origins are 1, hence the -1: row 3 of a window whose top is 5 is screen row 7.
void show_cursor_at_position() {
    platform::screen_set_cursor(console.cursor_shown != 0, console.window_top + console.row - 1,
                                console.window_left + console.column - 1);
}

i16 window_height() { return static_cast<i16>(console.window_bottom - console.window_top + 1); }
i16 window_width() { return static_cast<i16>(console.window_right - console.window_left + 1); }

// Moves every row of the window up by one and blanks its bottom row in the
// current colours.
void scroll_window_up() {
    // Runs from the top down, so each row is copied before it is overwritten. A one-row window
    // copies nothing and is only blanked.
    for (i16 r = console.window_top; r < console.window_bottom; ++r)
        for (i16 c = console.window_left; c <= console.window_right; ++c) *cell_at(r, c) = *cell_at(r + 1, c);
    for (i16 c = console.window_left; c <= console.window_right; ++c)
        *cell_at(console.window_bottom, c) = {32, current_attr()};
}

// Moves the text position to the window's left column of the next row,
// scrolling when it would leave the window's bottom row.
void next_line() {
    console.column = 1;
    if (console.row < window_height()) {
        ++console.row;
    } else {
        scroll_window_up();
    }
}

// Covers the whole screen, whatever the window.
void blank_screen() {
    platform::cell blank{32, current_attr()};
    platform::cell* cells = platform::screen_cells();
    for (int i = 0; i < rows * cols; ++i) cells[i] = blank;
}

}  // namespace

void set_video_mode(i16 mode) {
    if (mode != 3 && mode != -1) return;
    platform::screen_set_mode(mode);
    console.window_top = 1;
    console.window_left = 1;
    console.window_bottom = rows;
    console.window_right = cols;
    console.row = 1;
    console.column = 1;
    console.background_colour = 0;
    // The colours must be set before blanking, which takes its attribute from them. Mode -1 leaves
    // the cells and the text colour alone.
    if (mode == 3) {
        // Like the PC's video services, a mode switch starts from a blank screen.
        console.text_colour = 7;
        blank_screen();
    }
    show_cursor_at_position();
}

void display_cursor(i16 on) {
    console.cursor_shown = on ? 1 : 0;
    show_cursor_at_position();
}

// The window's edges stay as they were; only the position returns to its first cell.
void clear_screen() {
    blank_screen();
    console.row = 1;
    console.column = 1;
    show_cursor_at_position();
}

void set_text_window(i16 top, i16 left, i16 bottom, i16 right) {
    top = clamp(top, 1, rows);
    // Limited by the top just clamped, so the window keeps at least one row: top 30, bottom 10
    // gives 25 to 25.
    bottom = clamp(bottom, top, rows);
    left = clamp(left, 1, cols);
    right = clamp(right, left, cols);
    console.window_top = top;
    console.window_left = left;
    console.window_bottom = bottom;
    console.window_right = right;
    console.row = 1;
    console.column = 1;
    show_cursor_at_position();
}

void set_text_position(i16 row, i16 column) {
    console.row = clamp(row, 1, window_height());
    console.column = clamp(column, 1, window_width());
    show_cursor_at_position();
}

void set_text_colour(i16 colour) { console.text_colour = static_cast<i16>(colour & 15); }

void set_background_colour(i32 colour) { console.background_colour = static_cast<i16>(colour & 7); }

void output_text(const char* text) {
    for (const char* p = text; *p != 0; ++p) {
        u8 byte = static_cast<u8>(*p);
        if (byte == 10) {
            next_line();
        } else if (byte == 13) {
            console.column = 1;
        } else {
            *cell_at(static_cast<i16>(console.window_top + console.row - 1),
                     static_cast<i16>(console.window_left + console.column - 1)) = {byte, current_attr()};
            // Wraps as soon as the last column is filled, not at the next character, so writing
            // the window's bottom right cell scrolls at once.
            if (console.column < window_width()) {
                ++console.column;
            } else {
                next_line();
            }
        }
    }
    // One cursor update serves the whole text. While hidden it can wait, since display_cursor
    // passes on the position when it shows the cursor.
    if (console.cursor_shown) show_cursor_at_position();
}

void register_fonts(const char*) {}
