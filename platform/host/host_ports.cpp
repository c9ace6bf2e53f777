// placeholder: being written
#include "platform/platform.h"

namespace platform {
// All bits set is what a PC bus gives where no device answers.
u16 port_read_word(u16) { return 0xFFFF; }
void port_write_word(u16, u16) {}
u8 port_read_byte(u16) { return 0xFF; }
void port_write_byte(u16, u8) {}
void interrupts_disable() {}
void interrupts_enable() {}
}  // namespace platform
