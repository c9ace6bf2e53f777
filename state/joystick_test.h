// The joystick test screen (setup/joystick_test) and its position plots
// (setup/joystick_plot).
#pragma once

#include "platform/types.h"

struct joystick_test_state {
    i16 test_running = 0;      // 1 while the test loop runs
    i16 button_shown[4] = {};  // A1, A2, B1, B2: 1 while the cell shows "pressed"
};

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
