// Every program-wide variable of cardsetup, in one place: a struct for each
// subsystem's, all inside program_variables, whose one instance holds them
// for the whole run. The program starts with them at their initial values;
//   program_wide = program_variables{};
// gives every one of them its initial value again (the tests do it before
// each case). kxvalue, which shares nothing with cardsetup at run time, has
// its one variable in loader/kxvalue.h.
#pragma once

#include "platform/types.h"

// The console: text window, text position, colours, cursor (screen/console).
struct console_state {
    i16 window_top = 1;
    i16 window_left = 1;
    i16 window_bottom = 25;
    i16 window_right = 80;
    i16 row = 1;     // text position, relative to the window
    i16 column = 1;  // text position, relative to the window
    i16 text_colour = 7;
    i16 background_colour = 0;
    i16 cursor_shown = 1;
};

// The shared scratch line (screen/line_buffer).
constexpr int line_buffer_size = 80;  // at most 79 characters and the zero

// The game port's result block, written by read_joystick (hardware/game_port).
struct joystick_result {
    i16 joy_a_x = 0;
    i16 joy_a_y = 0;
    i16 joy_b_x = 0;
    i16 joy_b_y = 0;
};

// The last speed probe's result (hardware/speed_probe).
struct probe_state {
    i16 probe_level = 0;
};

// cardsetup's program state, shared by its screens.
struct program_state {
    i16 menu_item = 1;      // highlighted main-menu item, 1 to 4
    i16 speedset = 1;       // confirmed speed level, 1 to 16
    i16 speed_edit = 1;     // level being edited on the speed screen
    i16 hotkey_choice = 1;  // hot-key choice being edited, 1 to 10
    i16 hotkey_saved = 1;   // last confirmed hot-key choice, 1 to 10
    i16 card_present = 1;   // 0 once the status screen finds no card
    i16 test_stage = 0;     // joystick test stage, 0 to 3
};

// The texts of the 66 message files, loaded once (setup/messages).
constexpr int message_slots = 66;
constexpr int message_slot_size = 250;
struct message_catalogue {
    char message_table[message_slots][message_slot_size] = {};
};

// The joystick test screen (setup/joystick_test).
struct joystick_test_state {
    i16 test_running = 0;      // 1 while the test loop runs
    i16 button_shown[4] = {};  // A1, A2, B1, B2: 1 while the cell shows "pressed"
};

// The joystick test's position plots (setup/joystick_plot): the range
// plot's working state, shared by both joysticks.
struct range_plot_state {
    i16 origin_taken = 0;
    i16 origin_x = 0;
    i16 origin_y = 0;
    i16 work_min_x = 900;
    i16 work_min_y = 900;
    i16 work_max_x = 0;
    i16 work_max_y = 0;
    i16 mark_col = 51;
    i16 mark_row = 10;
    i16 shown_max_x = 0;
    i16 shown_max_y = 0;
};

// The range a joystick was swept over in its range stage.
struct recorded_range {
    i16 min_x = 0;
    i16 max_x = 0;
    i16 min_y = 0;
    i16 max_y = 0;
};

// One joystick's centred plot.
struct centred_plot_state {
    i16 centre_ready = 0;
    i16 half_x = 0;
    i16 half_y = 0;
    float scale_x = 0;
    float scale_y = 0;
    i16 centred_col = 51;
    i16 centred_row = 10;
};

struct joystick_plot_state {
    range_plot_state range_plot;
    recorded_range range_a;
    recorded_range range_b;
    centred_plot_state centred_a;
    centred_plot_state centred_b;
};

struct program_variables {
    console_state console;
    char line_buffer[line_buffer_size] = {};
    joystick_result joystick;
    probe_state probe;
    program_state state;
    message_catalogue catalogue;
    joystick_test_state test_screen;
    joystick_plot_state plots;
};
extern program_variables program_wide;

// The names the system's code uses for them.
inline constexpr console_state& console = program_wide.console;
inline constexpr char (&line_buffer)[line_buffer_size] = program_wide.line_buffer;
inline constexpr joystick_result& joystick = program_wide.joystick;
inline constexpr probe_state& probe = program_wide.probe;
inline constexpr program_state& state = program_wide.state;
inline constexpr message_catalogue& catalogue = program_wide.catalogue;
inline constexpr joystick_test_state& test_screen = program_wide.test_screen;
inline constexpr joystick_plot_state& plots = program_wide.plots;
