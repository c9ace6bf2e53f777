#include "screen/colours.h"
#include "screen/console.h"
#include "screen/line_buffer.h"
#include "screen/message_lines.h"
#include "screen/shapes.h"
#include "setup/messages.h"
#include "setup/screen_steps.h"
#include "setup/screens.h"
#include "state/program_wide.h"

// ---- The main screen ---------------------------------------------------------

namespace {

constexpr i16 blue_passed = 9;  // blue as the program passes it; the console keeps the low three bits

struct menu_entry {
    i16 label_file;
    i16 label_row;
    i16 label_column;
    i16 box_row;
};

// The four items, in menu order. Item n's highlight row is its label row,
// 4n + 1, in the 32 cells from column 6 to column 37 inside its box.
constexpr menu_entry menu[] = {
    {41, 5, 14, 4},
    {42, 9, 8, 8},
    {43, 13, 11, 12},
    {44, 17, 8, 16},
};
constexpr i16 menu_items = sizeof menu / sizeof menu[0];
constexpr i16 item_box_column = 5;
constexpr i16 item_row_column = 6;
constexpr i16 item_row_width = 32;

void draw_item_boxes() {
    for (const menu_entry& m : menu) draw_item_box(item_box_column, m.box_row);
}

// The main screen's fixed layout, drawn in this order once the whole screen
// is blank on blue: the two frames on the right, the footer, the menu panel
// with its item boxes, the panel's shadow and lower edge, and the footer's
// key caps with their texts.
constexpr screen_step main_screen_steps[] = {
    shape_step(dark_grey, blue, 4, 42, draw_frame_36x14),
    shape_step(dark_grey, blue, 5, 43, draw_frame_34x9),
    call_step(light_grey, blue, draw_footer),
    shape_step(light_grey, blue, 2, 4, draw_menu_panel),
    call_step(dark_grey, light_grey, draw_item_boxes),
    column_step(black, blue, 3, 40, 219, 19),     // the panel's shadow on its right
    run_step(black, light_grey, 21, 6, 220, 34),  // the panel's lower edge over its shadow
    run_step(light_grey, red, 24, 11, ' ', 7),    // key caps over the footer's second line
    message_step(light_grey, red, 24, 12, 102),
    run_step(light_grey, red, 24, 43, ' ', 5),
    message_step(light_grey, red, 24, 44, 101),
};

void draw_item_row(i16 item, i16 text, i16 background) {
    if (item < 1 || item > menu_items) return;
    const menu_entry& m = menu[item - 1];
    set_colours(text, background);
    print_run(m.label_row, item_row_column, ' ', item_row_width);
    print_message(m.label_row, m.label_column, m.label_file);
}

}  // namespace

void draw_main_screen() {
    set_background_colour(blue_passed);
    clear_screen();
    draw_steps(main_screen_steps);
    draw_menu_labels();
    highlight_item(state.menu_item);
}

void draw_footer() {
    draw_footer_frame(4, 22);
    print_message_lines(message(45), 23, 7, 24, 0, 1, 3);
}

void draw_menu_labels() {
    set_colours(dark_grey, light_grey);
    for (const menu_entry& m : menu) print_message(m.label_row, m.label_column, m.label_file);
}

void highlight_item(i16 item) { draw_item_row(item, black, red); }

void unhighlight_item(i16 item) { draw_item_row(item, dark_grey, light_grey); }

void back_to_main_screen() {
    draw_main_screen();
    highlight_item(state.menu_item);
}

void draw_subscreen_backdrop() {
    set_colours(dark_grey, blue);
    draw_footer();
    set_colours(cyan, blue);
    draw_shadowed_panel();
}
