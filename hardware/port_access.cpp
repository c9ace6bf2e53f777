/*
 * Forwards each port access and interrupt switch straight to the platform layer, adding no checks,
 * delays or state of its own.
 */
#include "hardware/port_access.h"

#include "platform/platform.h"

u16 in_word(u16 port) { return platform::port_read_word(port); }
void out_word(u16 port, u16 value) { platform::port_write_word(port, value); }
u8 in_byte(u16 port) { return platform::port_read_byte(port); }
void out_byte(u16 port, u8 value) { platform::port_write_byte(port, value); }
void disable_interrupts() { platform::interrupts_disable(); }
void enable_interrupts() { platform::interrupts_enable(); }
