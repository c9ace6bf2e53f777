// Where each stick stands, as its letter inside the test screen's frame: the
// range plot of the stages 0 and 1, which also records the range swept, and
// the centred plot of stage 2, relative to the middle of that range.
#include "hardware/game_port.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/line_buffer.h"
#include "screen/shapes.h"
#include "setup/joystick_test.h"

namespace {

// The number cells follow the axis labels: for joystick A the equals signs stand at columns 32 and
// 40, the numbers at 34 and 42.
struct joystick_look {
    char letter;
    i16 colour;
    i16 x_number_row, x_number_col;
    i16 y_number_row, y_number_col;
};

constexpr joystick_look looks[2] = {
    {'A', red, 17, 34, 17, 42},
    {'B', light_blue, 17, 57, 17, 65},
};

// The inner edges of the frame that the letters stay within.
constexpr i16 first_col = 25;
constexpr i16 last_col = 70;
constexpr i16 first_row = 5;
constexpr i16 last_row = 16;

constexpr i16 range_origin_col = 48;
// The middle cell of the centre box, which covers columns 44 to 50 and rows 9 to 11.
constexpr i16 centred_origin_col = 47;
constexpr i16 origin_row = 10;

constexpr u8 panel_glyph = 219;
constexpr i16 panel_colour = cyan;

// Any value other than joystick_b selects joystick A's record.
recorded_range& range_of(i16 which) { return which == joystick_b ? plots.range_b : plots.range_a; }
centred_plot_state& centred_of(i16 which) { return which == joystick_b ? plots.centred_b : plots.centred_a; }

// Lower limits first, as the frame's inner edges.
void clamp_to_frame(i32& col, i32& row) {
    if (col < first_col) col = first_col;
    if (row < first_row) row = first_row;
    if (col > last_col) col = last_col;
    if (row > last_row) row = last_row;
}

// Text and background get the same colour, so the cell turns into plain panel whatever letter
// stood there.
void erase_mark(i16 col, i16 row) {
    set_text_colour(panel_colour);
    set_background_colour(panel_colour);
    print_at(row, col, "%c", panel_glyph);
}

void draw_letter(i16 col, i16 row, const joystick_look& look) {
    set_background_colour(cyan);
    set_text_colour(look.colour);
    print_at(row, col, "%c", look.letter);
}

void draw_centre_mark() { draw_centre_box(44, 9); }

}  // namespace

// Both joysticks share plots.range_plot, so reset_test_state() must run between their stages;
// otherwise B would inherit A's origin and limits. The first reading becomes the origin, and later
// ones are plotted by their distance from it.
void plot_range(i16 x, i16 y, i16 which) {
    range_plot_state& p = plots.range_plot;
    const joystick_look& look = looks[which == joystick_b ? 1 : 0];
    if (p.origin_taken == 0) {
        p.origin_x = x;
        p.origin_y = y;
        p.origin_taken = 1;
    }
    if (x < p.work_min_x) p.work_min_x = x;
    if (y < p.work_min_y) p.work_min_y = y;
    if (x > p.work_max_x) p.work_max_x = x;
    if (y > p.work_max_y) p.work_max_y = y;

    // Integer division truncates toward zero, so a reading 3 below the
    // origin in X still lands one column left of it.
    i32 col = (static_cast<i32>(x) - p.origin_x) / 2 + range_origin_col;
    // Four units of Y make one row: with an origin of 100, a reading of 120 lands on row 15.
    i32 row = (static_cast<i32>(y) - p.origin_y) / 4 + origin_row;
    clamp_to_frame(col, row);

    // The numbers show the highest readings so far, not the current ones, and are printed only
    // when a maximum grows.
    if (p.work_max_x > p.shown_max_x || p.work_max_y > p.shown_max_y) {
        set_text_colour(black);
        set_background_colour(cyan);
        if (p.work_max_x > p.shown_max_x) print_at(look.x_number_row, look.x_number_col, "%3d", p.work_max_x);
        if (p.work_max_y > p.shown_max_y) print_at(look.y_number_row, look.y_number_col, "%3d", p.work_max_y);
    }
    // The old letter may have stood on the centre box, so the box is redrawn after the erase and
    // before the new letter.
    if (col != p.mark_col || row != p.mark_row) {
        erase_mark(p.mark_col, p.mark_row);
        draw_centre_mark();
    }
    draw_letter(static_cast<i16>(col), static_cast<i16>(row), look);

    p.mark_col = static_cast<i16>(col);
    p.mark_row = static_cast<i16>(row);
    p.shown_max_x = p.work_max_x;
    p.shown_max_y = p.work_max_y;

    // Copied out on each reading because range_plot is reset for the next stage, while stage 2
    // still needs both ranges.
    recorded_range& r = range_of(which);
    r.min_x = p.work_min_x;
    r.max_x = p.work_max_x;
    r.min_y = p.work_min_y;
    r.max_y = p.work_max_y;
}

void plot_centred_joystick(i16 x, i16 y, i16 which) {
    const recorded_range& r = range_of(which);
    centred_plot_state& c = centred_of(which);
    const joystick_look& look = looks[which == joystick_b ? 1 : 0];
    // Worked out once and kept until prepare_centring() clears the flag. Half the range spans 24
    // columns or 6 rows: a range of 20 to 116 gives half 48 and scales 2 and 8, so a reading of 92
    // lies 24 past the middle, at column 59 or row 13. Full deflection can pass the frame, as 47 +
    // 24 = 71 does, hence the clamp.
    if (c.centre_ready == 0) {
        c.half_x = static_cast<i16>((r.max_x - r.min_x) / 2);
        c.half_y = static_cast<i16>((r.max_y - r.min_y) / 2);
        c.scale_x = static_cast<float>(c.half_x) / 24.0f;
        c.scale_y = static_cast<float>(c.half_y) / 6.0f;
        c.centre_ready = 1;
    }
    float offset_x = static_cast<float>(x - r.min_x - c.half_x) / c.scale_x;
    float offset_y = static_cast<float>(y - r.min_y - c.half_y) / c.scale_y;
    // A float to integer conversion truncates toward zero. The offsets stay
    // far inside 32 bits: readings are at most 4095 and the scales at least
    // 1/24.
    i32 col = static_cast<i32>(offset_x) + centred_origin_col;
    i32 row = static_cast<i32>(offset_y) + origin_row;
    clamp_to_frame(col, row);

    if (col != c.centred_col || row != c.centred_row) erase_mark(c.centred_col, c.centred_row);
    // Must come before the letter, which would otherwise be overdrawn where it stands on the box's
    // border.
    draw_centre_mark();
    draw_letter(static_cast<i16>(col), static_cast<i16>(row), look);
    c.centred_col = static_cast<i16>(col);
    c.centred_row = static_cast<i16>(row);

    set_text_colour(black);
    set_background_colour(cyan);
    // Unlike the range plot, this shows the current reading.
    print_at(look.x_number_row, look.x_number_col, "%3d", x);
    print_at(look.y_number_row, look.y_number_col, "%3d", y);
}

void plot_centred() {
    struct reading {
        i16 x, y, which;
    };
    const reading readings[2] = {
        {joystick.joy_a_x, joystick.joy_a_y, joystick_a},
        {joystick.joy_b_x, joystick.joy_b_y, joystick_b},
    };
    for (const reading& j : readings) {
        const recorded_range& r = range_of(j.which);
        // The span must be at least 2, because a span of 1 halves to 0 and would make the scale, a
        // divisor, zero. A stick with too small a range is not plotted.
        if (j.x >= 1 && j.y >= 1 && r.max_x - r.min_x > 1 && r.max_y - r.min_y > 1) {
            plot_centred_joystick(j.x, j.y, j.which);
        }
    }
}

void prepare_centring() {
    centred_plot_state* const both[2] = {&plots.centred_a, &plots.centred_b};
    for (centred_plot_state* c : both) {
        c->centre_ready = 0;
        // The first plot erases this cell, so it lies just right of the centre box.
        c->centred_col = 51;
        c->centred_row = 10;
    }
}

// Belongs to a full restart; begin_stage_b() leaves the ranges alone so that joystick A's sweep
// lasts into stage 2.
void clear_recorded_ranges() {
    plots.range_a = recorded_range{};
    plots.range_b = recorded_range{};
}
