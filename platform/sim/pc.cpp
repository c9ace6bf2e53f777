// placeholder: being written
#include "platform/sim/pc.h"

namespace sim {
u16 machine::read_word(u16) { return 0xFFFF; }
void machine::write_word(u16, u16) {}
u8 machine::read_byte(u16) { return 0xFF; }
void machine::write_byte(u16, u8) {}
u16 machine::timer_count() const { return 0; }
u16 machine::axis_position(const stick&, int) const { return 0; }
}  // namespace sim
