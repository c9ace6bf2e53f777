// placeholder: being written
#include "hardware/speed_probe.h"

probe_state probe;
i16 probe_speed() { return 16; }
i16 level_for_elapsed(u16) { return 16; }
