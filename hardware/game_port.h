// The game port at 0x201: buttons and the four axis one-shots, timed against
// channel 0 of the interval timer.
#pragma once

#include "platform/types.h"
#include "state/program_wide.h"  // joystick, among the program-wide variables

constexpr i16 joystick_buttons = 0;
constexpr i16 joystick_axes = 1;

void read_joystick(i16 mode);
u16 measure_axis(u8 bit);

constexpr int axis_poll_limit = 1791;
constexpr int axis_settle_limit = 1279;
