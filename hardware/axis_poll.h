// The bounded poll of one axis one-shot on the game port.
#pragma once

#include "hardware/game_port.h"
#include "platform/types.h"

// Reads the game port through read_port until `bit` reads 0, at most
// axis_poll_limit times. The counter starts at the limit and drops by one
// after every read; the result is what is left of it when the loop ends. 0
// means the axis timed out, and that includes a bit that clears on the last
// allowed read: only a one-shot that ends within the first limit - 1 reads
// gives a measurement.
template <typename ReadPort>
int poll_axis_bit(u8 bit, ReadPort read_port) {
    int counter = axis_poll_limit;
    u8 value;
    do {
        value = read_port();
        --counter;
    } while ((value & bit) != 0 && counter != 0);
    return counter;
}
