#include "setup/speed_screen.h"

#include "hardware/speed_probe.h"
#include "hardware/speed_register.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/line_buffer.h"
#include "screen/shapes.h"
#include "setup/screen_steps.h"
#include "setup/screens.h"
#include "setup/settings.h"
#include "state/program_wide.h"

namespace {

constexpr i16 lowest_level = 1;
constexpr i16 highest_level = 16;

constexpr i16 gauge_column = 22;
constexpr i16 gauge_row = 9;
// Must stay at least cells_per_level * highest_level: level 16 lies 3 * 16 = 48 cells from the
// left side, which leaves two free cells before the right one.
constexpr i16 gauge_inner = 50;  // cells between the gauge's two sides
constexpr i16 cells_per_level = 3;

// The static layout after the sub-screen backdrop. The key caps come after
// the instructions and cover them at their places.
constexpr screen_step speed_screen_steps[] = {
    shape_step(black, cyan, 4, 20, draw_double_frame_55x17),
    shape_step(cyan, magenta, 4, 21, blank_26),             // title band
    message_step(dark_grey, cyan, 13, 23, 98),              // gauge legend
    shape_step(light_grey, green, 15, 23, draw_label_bar),  // level band
    shape_step(light_grey, green, 7, 23, draw_label_bar),   // probe band
    message_step(black, green, 15, 24, 55),                 // level label
    message_step(black, magenta, 4, 23, 43),                // title
    message_step(black, green, 7, 24, 54),                  // probe label
    lines_step(black, cyan, 21, 18, 56),                    // instructions
    text_step(black, red, 21, 39, " + "),
    text_step(black, red, 21, 45, " - "),
    run_step(black, red, 23, 54, ' ', 5),
    message_step(black, red, 23, 55, 101),
    run_step(black, red, 22, 64, ' ', 7),
    message_step(black, red, 22, 65, 102),
};

}  // namespace

void draw_speed_screen() {
    // Starts from the confirmed level, which drops an edit abandoned with Escape on an earlier
    // visit.
    state.speed_edit = state.speedset;
    draw_subscreen_backdrop();
    draw_steps(speed_screen_steps);
    // The probe runs with the place and colours of its result already set.
    set_black_on_cyan();
    set_colours(black, green);
    set_text_position(7, 63);
    probe_speed();
    print_at(7, 63, "  %d   ", probe.probe_level);
}

void show_speed_level() {
    set_colours(black, cyan);
    draw_speed_gauge(gauge_column, gauge_row, state.speed_edit);
    set_colours(dark_grey, green);
    // Blanks columns 66 to 69 first, so going from 10 to 9 leaves no stray "1". The units digit is
    // at column 68 for one and two digits alike.
    print_run(15, 66, ' ', 4);
    set_text_colour(black);
    print_at(15, state.speed_edit >= 10 ? 67 : 68, "%d", state.speed_edit);
}

void draw_speed_gauge(i16 col, i16 row, i16 level) {
    // read_settings accepts a level without a range check, so the gauge limits its own copy to
    // keep the mark between the sides; state.speed_edit is not changed.
    if (level < lowest_level) level = lowest_level;
    if (level > highest_level) level = highest_level;
    const i16 mark = static_cast<i16>(col + cells_per_level * level);

    // The scale: a mark (glyph 9) over every level's column between the sides.
    format_run(179, ' ', gauge_inner, 179);
    // Index 0 of line_buffer is the left side, so index 3n prints at col + 3n, the column where
    // the mark for level n goes. The marks must go in before the next format_run rebuilds the
    // buffer.
    for (i16 n = lowest_level; n <= highest_level; ++n) line_buffer[cells_per_level * n] = 9;
    print_line_buffer_at(row, col);
    format_run(218, 196, gauge_inner, 191);
    print_line_buffer_at(static_cast<i16>(row + 1), col);
    format_run(179, ' ', gauge_inner, 179);
    print_line_buffer_at(static_cast<i16>(row + 2), col);
    format_run(192, 196, gauge_inner, 217);
    print_line_buffer_at(static_cast<i16>(row + 3), col);

    set_colours(dark_grey, light_grey);
    // The bar ends just before the mark: with col 22 and level 5 it fills 14 cells, columns 23 to
    // 36, and the mark stands at 37.
    print_run(static_cast<i16>(row + 2), static_cast<i16>(col + 1), 176,
              static_cast<i16>(cells_per_level * level - 1));
    set_colours(magenta, light_grey);
    print_run(static_cast<i16>(row + 2), mark, 219, 1);
    set_colours(black, cyan);
    // These two glyphs replace one cell each of the upper and lower edges, so they have to come
    // after the frame rows. Redrawing the whole frame on each call also removes the previous
    // level's marks.
    print_run(static_cast<i16>(row + 1), mark, 210, 1);
    print_run(static_cast<i16>(row + 3), mark, 208, 1);
}

void run_speed_screen() {
    draw_speed_screen();
    show_speed_level();
    speed_screen_keys();
}

void confirm_speed_level() {
    state.speedset = state.speed_edit;
    setport(static_cast<i16>(state.speed_edit - 1));
    write_settings();
}

void speed_screen_keys() {
    for (;;) {
        switch (read_key()) {
            case key_enter:
                confirm_speed_level();
                back_to_main_screen();
                return;
            case key_escape:
                back_to_main_screen();
                return;
            case key_plus:
                if (state.speed_edit + 1 > highest_level) {
                    state.speed_edit = highest_level;
                } else {
                    ++state.speed_edit;
                    show_speed_level();
                }
                break;
            case key_minus:
                if (state.speed_edit - 1 < lowest_level) {
                    state.speed_edit = lowest_level;
                } else {
                    --state.speed_edit;
                    show_speed_level();
                }
                break;
            default:
                break;
        }
    }
}
