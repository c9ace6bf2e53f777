// The game port at 0x201: buttons and the four axis one-shots, timed against
// channel 0 of the interval timer.
#pragma once

#include "platform/types.h"

struct joystick_result {
    i16 joy_a_x = 0;
    i16 joy_a_y = 0;
    i16 joy_b_x = 0;
    i16 joy_b_y = 0;
};
extern joystick_result joystick;

constexpr i16 joystick_buttons = 0;
constexpr i16 joystick_axes = 1;

void read_joystick(i16 mode);
u16 measure_axis(u8 bit);

constexpr int axis_poll_limit = 1791;
constexpr int axis_settle_limit = 1279;
