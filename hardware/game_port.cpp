// The game port at 0x201. Buttons are read in one go; each axis is timed as
// the time its one-shot stays high after a write to the port, against channel
// 0 of the interval timer. Every wait is bounded by a count of port reads.
#include "hardware/game_port.h"

#include "hardware/axis_poll.h"
#include "hardware/port_access.h"
#include "hardware/timer.h"

namespace {

constexpr u8 button_bits = 0xF0;
constexpr u8 axis_bits = 0x0F;
constexpr i16 refused_status = static_cast<i16>(0x8600);

u8 read_game_port() { return in_byte(game_port); }

// Reads the port until none of the axis bits is set, at most 1279 times.
void settle_axes() {
    int counter = axis_settle_limit;
    while (counter > 0) {
        --counter;
        if ((read_game_port() & axis_bits) == 0) break;
    }
}

}  // namespace

u16 measure_axis(u8 bit) {
    disable_interrupts();
    u16 start = latch_timer();
    out_byte(game_port, 0);
    io_recovery_delay();
    u16 count = 0;
    if (poll_axis_bit(bit, read_game_port) != 0) {
        u16 end = latch_timer(true);
        count = static_cast<u16>(elapsed_count(start, end) >> 4);
    }
    enable_interrupts();
    settle_axes();
    return count;
}

// Mode 0 leaves the button bits in joy_a_x; mode 1 the four axis counts in the
// order A X, A Y, B X, B Y. Any other mode is refused as the BIOS joystick
// service refuses it: 0x86 in the high byte of joy_a_x, its low byte kept.
void read_joystick(i16 mode) {
    enable_interrupts();
    if (mode == joystick_buttons) {
        joystick.joy_a_x = static_cast<i16>(in_byte(game_port) & button_bits);
    } else if (mode == joystick_axes) {
        joystick.joy_a_x = static_cast<i16>(measure_axis(0x01));
        joystick.joy_a_y = static_cast<i16>(measure_axis(0x02));
        joystick.joy_b_x = static_cast<i16>(measure_axis(0x04));
        joystick.joy_b_y = static_cast<i16>(measure_axis(0x08));
    } else {
        joystick.joy_a_x = static_cast<i16>(refused_status | (joystick.joy_a_x & 0xFF));
    }
    enable_interrupts();
}
