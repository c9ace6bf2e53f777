// The joystick test: stage 0 shows joystick A's buttons and plots its stick
// over the range it is swept through, stage 1 does the same for joystick B,
// and stage 2 shows both sticks relative to the middle of their ranges. Enter
// steps through the stages, R or r starts again from stage 0.
#include "setup/joystick_test.h"

#include "hardware/game_port.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/line_buffer.h"
#include "screen/message_lines.h"
#include "screen/shapes.h"
#include "setup/messages.h"
#include "setup/screen_steps.h"
#include "setup/screens.h"
#include "state/program_wide.h"

namespace {

constexpr i16 stage_a = 0;
constexpr i16 stage_b = 1;
constexpr i16 stage_centred = 2;
constexpr i16 stage_finished = 3;

struct button_cell {
    u8 bit;  // 0 in the port byte while the button is down
    i16 row;
    i16 col;
};

// A1, A2, B1, B2, in the order of button_shown.
constexpr button_cell button_cells[4] = {
    {0x10, 18, 42},
    {0x20, 19, 42},
    {0x40, 18, 66},
    {0x80, 19, 66},
};

constexpr const char* axis_labels = " X =      Y=";

constexpr screen_step test_screen_steps[] = {
    run_step(black, magenta, 2, 35, ' ', 26),  // title band
    message_step(black, magenta, 2, 37, 42),   // title
    shape_step(black, cyan, 3, 24, draw_double_frame_48x18),
    // Joystick A's side, in red.
    message_step(red, cyan, 4, 29, 74),
    text_step(red, cyan, 17, 29, axis_labels),
    message_step(red, cyan, 18, 26, 76),
    message_step(red, cyan, 19, 26, 77),
    // Joystick B's side, in light blue.
    message_step(light_blue, cyan, 4, 53, 75),
    text_step(light_blue, cyan, 17, 52, axis_labels),
    message_step(light_blue, cyan, 18, 50, 76),
    message_step(light_blue, cyan, 19, 50, 77),
};

// The help panel's first and third lines: the two lines of msg78.
void print_range_help_lines() { print_message_lines(message(78), 21, 18, 21, 2, 2, 2); }

// The help panel for the stages 0 and 1: msg78 around its second line, and
// the key caps.
constexpr screen_step range_help_steps[] = {
    call_step(black, cyan, print_range_help_lines),
    message_step(black, cyan, 22, 18, 201),
    shape_step(black, cyan, 9, 44, draw_centre_box),
    text_step(black, red, 23, 54, " R "),
    run_step(black, red, 22, 22, ' ', 7),
    message_step(black, red, 22, 23, 102),
};

constexpr screen_step centre_help_steps[] = {
    shape_step(black, cyan, 21, 24, blank_20), shape_step(black, cyan, 21, 54, blank_20),
    shape_step(black, cyan, 23, 54, blank_20), lines_step(black, cyan, 21, 18, 103),
    text_step(black, red, 23, 57, " R "),      run_step(black, red, 23, 22, ' ', 7),
    message_step(black, red, 23, 23, 102),
};

// Blanks one joystick's heading, number labels, button labels and cells.
void hide_side(i16 col) {
    set_background_colour(cyan);
    blank_20(col, 4);
    blank_22x3(col, 17);
}

}  // namespace

void draw_button_pressed(i16 row, i16 col) {
    set_colours(white, cyan);
    print_at(row, col, "     ");
    set_colours(white, red);
    print_at(row, col, "%s", message(80));
}

void draw_button_released(i16 row, i16 col) {
    set_colours(black, cyan);
    print_message(row, col, 81);
}

// A cell is drawn only when its button has changed since it was last drawn.
void show_buttons(i16 which) {
    int first = which == joystick_b ? 2 : 0;
    int last = which == joystick_a ? 2 : 4;
    for (int i = first; i < last; ++i) {
        const button_cell& b = button_cells[i];
        bool down = (joystick.joy_a_x & b.bit) == 0;
        if (down && test_screen.button_shown[i] == 0) {
            draw_button_pressed(b.row, b.col);
            test_screen.button_shown[i] = 1;
        } else if (!down && test_screen.button_shown[i] == 1) {
            draw_button_released(b.row, b.col);
            test_screen.button_shown[i] = 0;
        }
    }
}

void draw_range_help() { draw_steps(range_help_steps); }

void draw_centre_help() { draw_steps(centre_help_steps); }

void draw_test_screen() {
    draw_subscreen_backdrop();
    draw_steps(test_screen_steps);
    for (const button_cell& b : button_cells) draw_button_released(b.row, b.col);
    draw_range_help();
}

void reset_test_state() {
    for (i16& shown : test_screen.button_shown) shown = 0;
    plots.range_plot = range_plot_state{};
}

void restart_test() {
    draw_test_screen();
    hide_side(49);
    clear_recorded_ranges();
    reset_test_state();
}

void begin_stage_b() {
    reset_test_state();
    draw_test_screen();
    hide_side(25);
}

// The button flags are kept: a button held down from stage 1 on shows the
// released look of the redrawn screen until it is let go and pressed again.
void begin_centring() {
    prepare_centring();
    draw_test_screen();
    draw_centre_help();
}

void handle_test_key() {
    u8 key = read_key();
    if (key == key_enter) {
        ++state.test_stage;
        if (state.test_stage == stage_b) {
            begin_stage_b();
        } else if (state.test_stage == stage_centred) {
            begin_centring();
        } else if (state.test_stage >= stage_finished) {
            test_screen.test_running = 0;
        }
    } else if (key == key_restart || key == key_restart_small) {
        state.test_stage = stage_a;
        restart_test();
    }
}

void joystick_test() {
    test_screen.test_running = 1;
    state.test_stage = stage_a;
    restart_test();
    while (test_screen.test_running == 1) {
        if (key_waiting()) {
            handle_test_key();
            continue;
        }
        read_joystick(joystick_buttons);
        const i16 stage = state.test_stage;
        show_buttons(stage == stage_a ? joystick_a : stage == stage_b ? joystick_b : both_joysticks);
        read_joystick(joystick_axes);
        const joystick_result& j = joystick;
        if (stage == stage_a) {
            if (j.joy_a_x >= 1 && j.joy_a_y >= 1) plot_range(j.joy_a_x, j.joy_a_y, joystick_a);
        } else if (stage == stage_b) {
            if (j.joy_b_x >= 1 && j.joy_b_y >= 1) plot_range(j.joy_b_x, j.joy_b_y, joystick_b);
        } else if (stage == stage_centred) {
            plot_centred();
        }
    }
}
