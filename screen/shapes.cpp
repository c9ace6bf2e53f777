#include "screen/shapes.h"

#include "screen/colours.h"
#include "screen/console.h"
#include "screen/line_buffer.h"

namespace {

// One band of rows of a shape. A run is a first glyph, `count` cells of the
// fill glyph and a last glyph (0 for none), formatted once into line_buffer
// and printed on each of the band's rows; with blanks as the fill it blanks
// the inner cells. A side pair prints the side glyph alone at the shape's
// left column on every row of the band, then at its right column on every
// row, leaving the cells between untouched.
struct band {
    bool side_pair;
    u8 rows;
    u8 first;  // the side glyph of a side pair
    u8 fill;
    u8 count;
    u8 last;
    u8 right;              // side pair: the right column, as an offset from the left one,
    bool right_is_column;  // or as a fixed screen column
};

constexpr band run(u8 rows, u8 first, u8 fill, u8 count, u8 last) {
    return {false, rows, first, fill, count, last, 0, false};
}
constexpr band fill_run(u8 rows, u8 fill, u8 count) { return run(rows, 0, fill, count, 0); }
constexpr band sides(u8 rows, u8 side, u8 right_offset) {
    return {true, rows, side, 0, 0, 0, right_offset, false};
}
constexpr band sides_at_column(u8 rows, u8 side, u8 column) {
    return {true, rows, side, 0, 0, 0, column, true};
}

struct shape {
    const band* bands;
    u8 band_count;
};

template <int n>
constexpr shape make_shape(const band (&bands)[n]) {
    return {bands, static_cast<u8>(n)};
}

void draw(const shape& s, i16 col, i16 row) {
    i16 r = row;
    for (int bi = 0; bi < s.band_count; ++bi) {
        const band& b = s.bands[bi];
        if (b.side_pair) {
            line_buffer[0] = static_cast<char>(b.first);
            line_buffer[1] = 0;
            i16 right = b.right_is_column ? static_cast<i16>(b.right) : static_cast<i16>(col + b.right);
            for (int i = 0; i < b.rows; ++i) print_line_buffer_at(static_cast<i16>(r + i), col);
            for (int i = 0; i < b.rows; ++i) print_line_buffer_at(static_cast<i16>(r + i), right);
        } else {
            format_run(b.first, b.fill, b.count, b.last);
            for (int i = 0; i < b.rows; ++i) print_line_buffer_at(static_cast<i16>(r + i), col);
        }
        r = static_cast<i16>(r + b.rows);
    }
}

constexpr u8 blank = 32;

// Single line: 218 ┌ 196 ─ 191 ┐ 179 │ 192 └ 217 ┘.
// Double line: 201 ╔ 205 ═ 187 ╗ 186 ║ 200 ╚ 188 ╝.
// Blocks: 219 full, 220 lower half, 223 upper half, 221 left half, 222 right half.
constexpr band panel[] = {fill_run(1, 220, 63), fill_run(23, 219, 63)};
constexpr band menu_panel[] = {fill_run(1, 220, 36), fill_run(18, 219, 36), fill_run(1, 223, 36)};
constexpr band frame_36x14[] = {run(1, 218, 196, 34, 191), run(12, 179, blank, 34, 179),
                                run(1, 192, 196, 34, 217)};
constexpr band frame_34x9[] = {run(1, 218, 196, 32, 191), run(7, 179, blank, 32, 179),
                               run(1, 192, 196, 32, 217)};
constexpr band item_box[] = {run(1, 218, 196, 32, 191), sides(1, 179, 33), run(1, 192, 196, 32, 217)};
constexpr band footer_frame[] = {run(1, 218, 196, 73, 191), sides_at_column(2, 179, 78),
                                 run(1, 192, 196, 73, 217)};
constexpr band centre_box[] = {run(1, 218, 196, 5, 191), sides(1, 179, 6), run(1, 192, 196, 5, 217)};
constexpr band double_55x17[] = {run(1, 201, 205, 53, 187), sides(15, 186, 54), run(1, 200, 205, 53, 188)};
constexpr band double_48x18[] = {run(1, 201, 205, 46, 187), sides(16, 186, 47), run(1, 200, 205, 46, 188)};
constexpr band choice_block[] = {run(14, 222, 219, 51, 0)};
constexpr band label_bar[] = {run(1, 221, blank, 40, 0)};
constexpr band bar_21[] = {fill_run(1, 219, 21)};
constexpr band blanks_26[] = {fill_run(1, blank, 26)};
constexpr band blanks_20[] = {fill_run(1, blank, 20)};
constexpr band blanks_22x3[] = {fill_run(3, blank, 22)};

void draw_digits(i16 col, i16 row, const u8 (&digits)[5]) {
    for (int i = 0; i < 5; ++i) print_at(static_cast<i16>(row + 1 + i), col, "%c%d%c", ' ', digits[i], ' ');
}

}  // namespace

void format_run(u8 first, u8 fill, i16 count, u8 last) {
    int k = 0;
    if (first != 0) line_buffer[k++] = static_cast<char>(first);
    for (i16 i = 0; i < count && k < line_buffer_size - 1; ++i) line_buffer[k++] = static_cast<char>(fill);
    if (last != 0 && k < line_buffer_size - 1) line_buffer[k++] = static_cast<char>(last);
    line_buffer[k] = 0;
}

void print_line_buffer_at(i16 row, i16 col) {
    set_text_position(row, col);
    output_text(line_buffer);
}

void draw_panel(i16 col, i16 row) { draw(make_shape(panel), col, row); }

void draw_shadowed_panel() {
    draw_panel(16, 1);
    set_background_colour(black);
    line_buffer[0] = static_cast<char>(blank);
    line_buffer[1] = 0;
    for (i16 r = 2; r <= 24; ++r) print_line_buffer_at(r, 79);
    draw(make_shape<1>({fill_run(1, 223, 62)}), 17, 24);
    set_background_colour(light_blue);
    draw(make_shape<1>({fill_run(1, 223, 1)}), 16, 24);
}

void draw_menu_panel(i16 col, i16 row) { draw(make_shape(menu_panel), col, row); }
void draw_frame_36x14(i16 col, i16 row) { draw(make_shape(frame_36x14), col, row); }
void draw_frame_34x9(i16 col, i16 row) { draw(make_shape(frame_34x9), col, row); }
void draw_item_box(i16 col, i16 row) { draw(make_shape(item_box), col, row); }
void draw_footer_frame(i16 col, i16 row) { draw(make_shape(footer_frame), col, row); }

void draw_centre_box(i16 col, i16 row) {
    set_background_colour(cyan);
    set_text_colour(black);
    draw(make_shape(centre_box), col, row);
}

void draw_double_frame_55x17(i16 col, i16 row) { draw(make_shape(double_55x17), col, row); }
void draw_double_frame_48x18(i16 col, i16 row) { draw(make_shape(double_48x18), col, row); }
void draw_choice_block(i16 col, i16 row) { draw(make_shape(choice_block), col, row); }
void draw_label_bar(i16 col, i16 row) { draw(make_shape(label_bar), col, row); }
void draw_bar_21(i16 col, i16 row) { draw(make_shape(bar_21), col, row); }
void blank_26(i16 col, i16 row) { draw(make_shape(blanks_26), col, row); }
void blank_20(i16 col, i16 row) { draw(make_shape(blanks_20), col, row); }
void blank_22x3(i16 col, i16 row) { draw(make_shape(blanks_22x3), col, row); }

void draw_digits_1_to_5(i16 col, i16 row) { draw_digits(col, row, {1, 2, 3, 4, 5}); }
void draw_digits_6_to_0(i16 col, i16 row) { draw_digits(col, row, {6, 7, 8, 9, 0}); }

void set_black_on_cyan() {
    set_background_colour(light_cyan);
    set_text_colour(black);
}
