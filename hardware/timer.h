// Channel 0 of the interval timer, latched and read, never programmed.
#pragma once

#include "platform/types.h"

// Latches channel 0 and reads the count, low byte then high byte.
u16 latch_timer();
// Counts elapsed between two readings of the down-counting timer: start - end,
// or start + (0xFFFF - end) when the counter passed through zero.
u16 elapsed_count(u16 start, u16 end);
