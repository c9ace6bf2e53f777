// The joystick test screen and its position plots: the steps the test loop
// is made of. Their program-wide state (test_screen, plots) is in
// state/joystick_test.h.
#pragma once

#include "platform/types.h"
#include "state/program_wide.h"  // test_screen and plots, among the program-wide variables

// Which joystick a step is for.
constexpr i16 joystick_a = 0;
constexpr i16 joystick_b = 1;
constexpr i16 both_joysticks = 2;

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
