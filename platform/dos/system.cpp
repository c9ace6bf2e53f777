// The program's life on DOS: start-up after the assembly entry, the break
// handler, the command interpreter, standard output and the end of the
// program; and the memory primitives that GCC's code may call.
#include "platform/dos/display.h"
#include "platform/dos/dos.h"
#include "platform/dos/handles.h"
#include "platform/platform.h"

extern "C" {
using initialiser = void (*)();
extern initialiser __init_array_start[];
extern initialiser __init_array_end[];
}

namespace {

constexpr const char* default_interpreter = "C:\\COMMAND.COM";
constexpr int max_path = 128;

u16 psp_word(u16 offset) { return dos::far_read_word(dos::own_segment(), offset); }

// COMSPEC from the environment block (NAME=value strings, each ending in a
// zero, the block ending in an empty one); the default when it is missing,
// empty or too long.
void find_interpreter(char (&path)[max_path]) {
    u16 environment = psp_word(dos::psp_environment);
    const char* name = "COMSPEC=";
    u16 at = 0;
    while (environment != 0 && at < 0x7fff && dos::far_read_byte(environment, at) != 0) {
        int matched = 0;
        while (name[matched] != 0 &&
               dos::far_read_byte(environment, static_cast<u16>(at + matched)) == name[matched])
            ++matched;
        if (name[matched] == 0) {
            u16 value = static_cast<u16>(at + matched);
            int n = 0;
            u8 c;
            while ((c = dos::far_read_byte(environment, static_cast<u16>(value + n))) != 0 &&
                   n < max_path - 1)
                path[n++] = static_cast<char>(c);
            path[n] = 0;
            if (n > 0 && c == 0) return;
            break;
        }
        while (at < 0x7fff && dos::far_read_byte(environment, at) != 0) ++at;
        ++at;
    }
    int n = 0;
    for (; default_interpreter[n] != 0; ++n) path[n] = default_interpreter[n];
    path[n] = 0;
}

struct [[gnu::packed]] exec_block {
    u16 environment;
    u16 tail_offset, tail_segment;
    u16 fcb1_offset, fcb1_segment;
    u16 fcb2_offset, fcb2_segment;
};

// Sets an interrupt vector to a handler of the program's segment; DOS puts
// the vectors of INT 23h and 24h back itself when the program ends.
void set_vector(u8 vector, void (*handler)()) {
    dos_regs r;
    r.ax = static_cast<u16>(0x2500 | vector);  // DS:DX
    r.dx = dos::offset_of(reinterpret_cast<const void*>(handler));
    dos::int21(r);
}

}  // namespace

// The start-up video mode and cursor shape come back, and with them the
// cursor; DOS then ends the program as a break does.
extern "C" void dos_on_break() { dos::give_back_display(); }

namespace dos {

void run(int (*program)(), void (*first)()) {
    for (initialiser* i = __init_array_start; i != __init_array_end; ++i) (*i)();
    note_startup_display();
    if (first) first();
    set_vector(0x23, dos_break_handler);
    set_vector(0x24, dos_critical_error_handler);
    int status = program();
    give_back_display();
    exit_program(static_cast<u8>(status));
}

void exit_program(u8 status) {
    dos_regs r;
    r.ax = static_cast<u16>(0x4c00 | status);
    for (;;) dos_int21(&r);
}

}  // namespace dos

namespace platform {

// COMMAND.COM /C NAME, with the program's own environment; waits for it.
void run_command(const char* name) {
    if (!name) return;
    char interpreter[max_path];
    find_interpreter(interpreter);
    // The command tail: its length, " /C NAME", a carriage return.
    char tail[128];
    const char* prefix = " /C ";
    int n = 1;
    for (int i = 0; prefix[i] != 0; ++i) tail[n++] = prefix[i];
    for (int i = 0; name[i] != 0 && n < 126; ++i) tail[n++] = name[i];
    tail[0] = static_cast<char>(n - 1);
    tail[n] = '\r';
    u16 segment = dos::own_segment();
    exec_block block{psp_word(dos::psp_environment),
                     dos::offset_of(tail),
                     segment,
                     dos::psp_fcb1,
                     segment,
                     dos::psp_fcb2,
                     segment};
    // Not enough memory (DOS error 8) beside the start-up font that is kept:
    // the program runs without the font.
    if (dos_exec(interpreter, &block) == 8 && dos::give_up_kept_font()) dos_exec(interpreter, &block);
}

// Code page 437 text, with DOS line ends: every line feed goes out as CR LF.
void stdout_write(const char* text) {
    if (!text) return;
    char chunk[64];
    int n = 0;
    for (const char* p = text; *p != 0; ++p) {
        if (n >= static_cast<int>(sizeof chunk) - 2) {
            dos::write(dos::standard_output, chunk, n);
            n = 0;
        }
        if (*p == '\n') chunk[n++] = '\r';
        chunk[n++] = *p;
    }
    if (n > 0) dos::write(dos::standard_output, chunk, n);
}

}  // namespace platform

// The memory primitives that GCC may call for copies and fills; string
// instructions, so that the compiler cannot turn them back into calls.
extern "C" {

void* memcpy(void* target, const void* source, __SIZE_TYPE__ count) {
    void* t = target;
    asm volatile("rep movsb" : "+D"(t), "+S"(source), "+c"(count) : : "memory");
    return target;
}

void* memmove(void* target, const void* source, __SIZE_TYPE__ count) {
    unsigned char* t = static_cast<unsigned char*>(target);
    const unsigned char* s = static_cast<const unsigned char*>(source);
    if (t <= s || t >= s + count) return memcpy(target, source, count);
    for (__SIZE_TYPE__ i = count; i > 0; --i) {
        unsigned char c = s[i - 1];
        asm volatile("" : "+r"(c));
        t[i - 1] = c;
    }
    return target;
}

void* memset(void* target, int value, __SIZE_TYPE__ count) {
    void* t = target;
    asm volatile("rep stosb" : "+D"(t), "+c"(count) : "a"(value) : "memory");
    return target;
}

int memcmp(const void* a, const void* b, __SIZE_TYPE__ count) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (__SIZE_TYPE__ i = 0; i < count; ++i) {
        if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
        asm volatile("");
    }
    return 0;
}
}
