/*
 * Latches a running down-counter, reads it in two bytes and subtracts two such readings.
 */
#include "hardware/timer.h"

#include "hardware/port_access.h"

void io_recovery_delay() {
    volatile int spin = 0;
    while (spin < 4) spin = spin + 1;
}

u16 latch_timer(bool recovery_delays) {
    // The latch holds one count, so a borrow between the two reads cannot mix bytes.
    out_byte(timer_control_port, 0x00);
    if (recovery_delays) io_recovery_delay();
    u8 low = in_byte(timer_channel0_port);
    if (recovery_delays) io_recovery_delay();
    u8 high = in_byte(timer_channel0_port);
    return static_cast<u16>(low | (high << 8));
}

u16 elapsed_count(u16 start, u16 end) {
    if (start >= end) return static_cast<u16>(start - end);
    return static_cast<u16>(start + (0xFFFF - end));
}
