// The speed probe: a fixed busy loop timed against the interval timer, mapped
// to the speed level that matches the machine.
#pragma once

#include "platform/types.h"
#include "state/program_wide.h"  // probe, among the program-wide variables

i16 probe_speed();
// The level (1 to 16) for an elapsed timer count over the busy loop.
i16 level_for_elapsed(u16 elapsed);
