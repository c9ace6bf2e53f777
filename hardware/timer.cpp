#include "hardware/timer.h"

#include "hardware/port_access.h"

u16 latch_timer() {
    out_byte(timer_control_port, 0x00);
    u8 low = in_byte(timer_channel0_port);
    u8 high = in_byte(timer_channel0_port);
    return static_cast<u16>(low | (high << 8));
}

u16 elapsed_count(u16 start, u16 end) {
    if (start >= end) return static_cast<u16>(start - end);
    return static_cast<u16>(start + (0xFFFF - end));
}
