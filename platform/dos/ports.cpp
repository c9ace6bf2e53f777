// The I/O ports and the interrupt flag: the processor's own instructions.
#include "platform/dos/hooks.h"
#include "platform/platform.h"

namespace platform {

u16 port_read_word(u16 port) {
    u16 value;
    // A hook that returns true has filled in value, and the port itself is not read.
    if (dos::hooks::port_read_word(port, value)) return value;
    // A constant port up to 255 can be encoded in the instruction; any other goes through DX.
    asm volatile("inw %w1, %w0" : "=a"(value) : "Nd"(port));
    return value;
}

void port_write_word(u16 port, u16 value) {
    if (dos::hooks::port_write_word(port, value)) return;
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port));
}

u8 port_read_byte(u16 port) {
    u8 value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
    return value;
}

void port_write_byte(u16 port, u8 value) { asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port)); }

// The memory clobber keeps the compiler from moving memory accesses across the flag change. Calls
// do not nest: one enable undoes any number of disables.
void interrupts_disable() { asm volatile("cli" ::: "memory"); }
void interrupts_enable() { asm volatile("sti" ::: "memory"); }

}  // namespace platform
