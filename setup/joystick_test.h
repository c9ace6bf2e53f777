// The joystick test screen and its position plots: the program-wide state of
// the test, of the range plot and of the centred plot, and the steps the test
// loop is made of.
#pragma once

#include "platform/types.h"

// Which joystick a step is for.
constexpr i16 joystick_a = 0;
constexpr i16 joystick_b = 1;
constexpr i16 both_joysticks = 2;

struct joystick_test_state {
    i16 test_running = 0;      // 1 while the test loop runs
    i16 button_shown[4] = {};  // A1, A2, B1, B2: 1 while the cell shows "pressed"
};
extern joystick_test_state test_screen;

// The range plot's working state, shared by both joysticks.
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
extern joystick_plot_state plots;

// The test screen.
void handle_test_key();
void draw_test_screen();
void draw_range_help();
void draw_centre_help();
void show_buttons(i16 which);
void draw_button_pressed(i16 row, i16 col);
void draw_button_released(i16 row, i16 col);
void restart_test();
void begin_stage_b();
void begin_centring();
void reset_test_state();

// The plots.
void plot_range(i16 x, i16 y, i16 which);
void plot_centred();
void plot_centred_joystick(i16 x, i16 y, i16 which);
void prepare_centring();
// Both recorded ranges back to 0.
void clear_recorded_ranges();
