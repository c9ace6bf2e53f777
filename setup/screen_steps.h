// Drawing helpers shared by the main screen and the item screens: glyph runs
// through line_buffer, message texts at a place, and a table form for the
// static layout of a screen.
#pragma once

#include "platform/types.h"

// Colours as one step: text colour, then background colour.
void set_colours(i16 text, i16 background);

// A run of count cells of one glyph at row, column.
void print_run(i16 row, i16 column, u8 glyph, i16 count);
// The text of message file msgN at row, column, written as it stands.
void print_message(i16 row, i16 column, int file_number);

using shape_function = void (*)(i16 col, i16 row);
using call_function = void (*)();

enum class step_kind : u8 {
    shape,          // shape(column, row)
    call,           // call(), a drawing of its own places
    message,        // the text of message file `value` at row, column
    message_lines,  // the first three lines of message file `value`, one row each
    glyph_run,      // `count` cells of glyph `value` at row, column
    glyph_column,   // glyph `value` at column of rows row to row + count - 1
    text,           // the fixed string `text` at row, column
};

// One drawing step of a screen's static layout, in the colours it names.
struct screen_step {
    step_kind kind;
    i16 text_colour;
    i16 background;
    i16 row;
    i16 column;
    i16 value = 0;
    i16 count = 0;
    shape_function shape = nullptr;
    const char* text = nullptr;
    call_function call = nullptr;
};

constexpr screen_step shape_step(i16 text, i16 background, i16 row, i16 column, shape_function shape) {
    return {step_kind::shape, text, background, row, column, 0, 0, shape, nullptr, nullptr};
}
// A drawing that knows its own places, in the colours given.
constexpr screen_step call_step(i16 text, i16 background, call_function call) {
    return {step_kind::call, text, background, 0, 0, 0, 0, nullptr, nullptr, call};
}
constexpr screen_step message_step(i16 text, i16 background, i16 row, i16 column, i16 file_number) {
    return {step_kind::message, text, background, row, column, file_number, 0, nullptr, nullptr, nullptr};
}
constexpr screen_step lines_step(i16 text, i16 background, i16 row, i16 column, i16 file_number) {
    return {
        step_kind::message_lines, text, background, row, column, file_number, 0, nullptr, nullptr, nullptr};
}
constexpr screen_step run_step(i16 text, i16 background, i16 row, i16 column, u8 glyph, i16 count) {
    return {step_kind::glyph_run, text, background, row, column, glyph, count, nullptr, nullptr, nullptr};
}
constexpr screen_step column_step(i16 text, i16 background, i16 row, i16 column, u8 glyph, i16 rows) {
    return {step_kind::glyph_column, text, background, row, column, glyph, rows, nullptr, nullptr, nullptr};
}
constexpr screen_step text_step(i16 text, i16 background, i16 row, i16 column, const char* fixed) {
    return {step_kind::text, text, background, row, column, 0, 0, nullptr, fixed, nullptr};
}

void draw_steps(const screen_step* steps, int count);

template <int N>
void draw_steps(const screen_step (&steps)[N]) {
    draw_steps(steps, N);
}
