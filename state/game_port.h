// The game port's result block, written by read_joystick (hardware/game_port).
#pragma once

#include "platform/types.h"

struct joystick_result {
    i16 joy_a_x = 0;
    i16 joy_a_y = 0;
    i16 joy_b_x = 0;
    i16 joy_b_y = 0;
};
