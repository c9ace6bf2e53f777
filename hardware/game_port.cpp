// placeholder: being written
#include "hardware/game_port.h"

joystick_result joystick;
void read_joystick(i16) {}
u16 measure_axis(u8) { return 0; }
