// The last speed probe's result (hardware/speed_probe).
#pragma once

#include "platform/types.h"

struct probe_state {
    i16 probe_level = 0;
};
