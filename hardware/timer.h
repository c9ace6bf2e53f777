// Channel 0 of the interval timer, latched and read, never programmed.
#pragma once

#include "platform/types.h"

// A short pause between port accesses for slow ISA devices. It touches no
// port, so loops bounded by counts of port reads keep their exact counts.
void io_recovery_delay();

// Latches channel 0 and reads the count, low byte then high byte; with
// recovery delays, a pause after the latch command and between the reads.
u16 latch_timer(bool recovery_delays = false);
// Counts elapsed between two readings of the down-counting timer: start - end,
// or start + (0xFFFF - end) when the counter passed through zero.
u16 elapsed_count(u16 start, u16 end);
