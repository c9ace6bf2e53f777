// The DOS and BIOS services that the DOS platform uses, and access to memory
// outside the program's own segment (GCC's C++ has no far pointers, so other
// segments are reached through FS with inline assembly).
#pragma once

#include "platform/types.h"

struct dos_regs {
    u16 ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, es = 0, flags = 0;
    bool carry() const { return (flags & 1) != 0; }
};

extern "C" {
void dos_int21(dos_regs* r);
u16 dos_exec(const char* program, void* parameter_block);
void dos_break_handler();
void dos_critical_error_handler();
// Called from the break handler: gives the screen back.
void dos_on_break();
// Where the assembly entry goes on: each program's entry file defines it and
// hands the program to dos::run. Never returns.
[[noreturn]] void dos_main();
}

namespace dos {

// The program's own segment (CS = DS = ES = SS).
inline u16 own_segment() {
    u16 segment;
    asm volatile("movw %%ds, %0" : "=r"(segment));
    return segment;
}

inline u8 far_read_byte(u16 segment, u16 offset) {
    u8 value;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%k2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<u32>(offset)));
    return value;
}

inline u16 far_read_word(u16 segment, u16 offset) {
    u16 value;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%k2), %0"
                 : "=r"(value)
                 : "r"(segment), "r"(static_cast<u32>(offset)));
    return value;
}

inline void far_write_word(u16 segment, u16 offset, u16 value) {
    asm volatile("movw %0, %%fs\n\tmovw %1, %%fs:(%k2)"
                 :
                 : "r"(segment), "r"(value), "r"(static_cast<u32>(offset))
                 : "memory");
}

// Copies count 16-bit words from one segment:offset to another.
inline void far_move_words(u16 to_segment, u16 to, u16 from_segment, u16 from, u16 count) {
    u32 si = from, di = to, cx = count;
    asm volatile(
        "pushw %%ds\n\t"
        "pushw %%es\n\t"
        "movw %w3, %%es\n\t"
        "movw %w4, %%ds\n\t"
        "rep movsw\n\t"
        "popw %%es\n\t"
        "popw %%ds"
        : "+S"(si), "+D"(di), "+c"(cx)
        : "a"(static_cast<u32>(to_segment)), "d"(static_cast<u32>(from_segment))
        : "memory");
}

// Copies count 16-bit words from segment:offset into the program's segment.
inline void far_fetch_words(void* target, u16 segment, u16 offset, u16 count) {
    u32 si = offset;
    u32 di = static_cast<u32>(reinterpret_cast<__UINTPTR_TYPE__>(target));
    u32 cx = count;
    asm volatile(
        "pushw %%ds\n\t"
        "movw %3, %%ds\n\t"
        "rep movsw\n\t"
        "popw %%ds"
        : "+S"(si), "+D"(di), "+c"(cx)
        : "r"(segment)
        : "memory");
}

// The BIOS timer tick count (0040:006C), 18.2 a second.
inline u16 bios_ticks() { return far_read_word(0x40, 0x6c); }

// The program segment prefix: the environment's segment and the FCBs.
constexpr u16 psp_environment = 0x2c;
constexpr u16 psp_fcb1 = 0x5c;
constexpr u16 psp_fcb2 = 0x6c;

// INT 21h services used here.
inline bool int21(dos_regs& r) {
    dos_int21(&r);
    return !r.carry();
}

[[noreturn]] void exit_program(u8 status);

// Runs a program: the constructors, the break handler, the program itself;
// then gives the display back and ends with the program's status. first,
// when given, runs before the program (keep_startup_display for a program
// that takes the display; a function pointer, so that a program without it
// does not link it).
[[noreturn]] void run(int (*program)(), void (*first)());

}  // namespace dos
