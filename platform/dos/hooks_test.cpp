// The DOS test build only; never in the executables that ship.
//   - The card: no emulator has it, so its register lives in C:\CARD.REG,
//     one hexadecimal digit of the four bits it holds; no such file is an
//     absent card (reads 0xFFFF, writes vanish). Every write to port 0x200 is
//     also logged to C:\CARD.LOG as four hexadecimal digits and CR LF. The
//     register reads as the real card does: its bits with bit 3 flipped and
//     0xFFF0 above them.
//   - At every blocking key wait while the program holds the display, the
//     adapter's text memory (4000 bytes at B800:0000, or B000:0000 in mode
//     7) is appended to C:\SCREENS.BIN; at a key wait before it takes the
//     display (after a missing-file report), to C:\REPORTS.BIN.
//     A run whose redirected standard input is at its end when the program
//     waits for a key (a keys file one key short; DOSBox-X goes on reporting
//     a key waiting there), or whose C:\SCREENS.BIN has reached its cap of
//     1000 screens, ends at that key wait with its reason in C:\HALTED.TXT
//     ("the keys ran out"), the display given back, status 3.
//   - At every blocking key wait while the program holds the display, a
//     line is appended to C:\WRITES.TXT: the copies to the adapter since
//     the last key wait, those of them that wrote any cell, the cells
//     they wrote, and on a CGA the accesses to its text memory after which
//     the beam was drawing (port 3DAh bit 0 clear: the access may have
//     snowed), as "AAAA PPPP CCCCCCCC SSSS" in hexadecimal and CR LF.
//   - A key byte 3 raises INT 23h as DOS does on Ctrl+C, since the
//     emulator's key read gives the byte without a break.
//   - While C:\DISK.ERR exists, putting a written file in place raises
//     INT 24h as DOS does for a write-protected disk, and acts on the
//     handler's answer as DOS would: fail makes the save fail, ignore goes
//     on as if nothing had happened, retry asks again (three times at most),
//     abort ends the program there. Reading the file that C:\READ.ERR names
//     (as the program opens it, in any case) raises it as a bad sector does,
//     with the same answers.
//   - While C:\LOST.WR exists, the write of a replacement file (NAME.$$$)
//     reports success and writes nothing, as a disk that lies does.
#include "platform/dos/hooks.h"

#include "platform/dos/display.h"
#include "platform/dos/dos.h"
#include "platform/dos/handles.h"

namespace {

constexpr u16 card_port = 0x200;
constexpr const char* register_file = "C:\\CARD.REG";
constexpr const char* log_file = "C:\\CARD.LOG";
constexpr const char* screens_file = "C:\\SCREENS.BIN";
constexpr const char* reports_file = "C:\\REPORTS.BIN";
constexpr const char* writes_file = "C:\\WRITES.TXT";
constexpr const char* disk_error_file = "C:\\DISK.ERR";
constexpr const char* read_error_file = "C:\\READ.ERR";
constexpr const char* lost_write_file = "C:\\LOST.WR";
constexpr const char* halted_file = "C:\\HALTED.TXT";
constexpr u32 screens_cap = 1000 * 4000;

// Opens for writing at the end, creating the file when it is missing; size
// gets its length.
bool open_append(const char* path, u16& handle, u32& size) {
    size = 0;
    if (!dos::open(path, dos::access_write, handle) && !dos::create(path, handle)) return false;
    dos::seek(handle, 2, size);
    return true;
}

bool open_append(const char* path, u16& handle) {
    u32 size;
    return open_append(path, handle, size);
}

void write_and_close(u16 handle, const void* bytes, u16 count) {
    dos::write(handle, bytes, count);
    dos::close(handle);
}

char hex_digit(int value) { return "0123456789ABCDEF"[value & 15]; }

int hex_value(u8 c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// The register's four bits, or -1 without a card.
int card_bits() {
    u16 handle;
    if (!dos::open(register_file, dos::access_read, handle)) return -1;
    u8 digit = '0';
    dos::read(handle, &digit, 1);
    dos::close(handle);
    return hex_value(digit);
}

bool file_exists(const char* path) {
    u16 handle;
    if (!dos::open(path, dos::access_read, handle)) return false;
    dos::close(handle);
    return true;
}

constexpr u16 write_protected = 0x3f02, bad_sector = 0x3e02;

// INT 24h as DOS raises it: AH says a write (write_protected) or a read
// (bad_sector) in the data area of a disk with fail, retry and ignore
// allowed, AL the drive (C), DI the error (0), BP:SI the device header. The
// handler's answer comes back in AL.
u8 raise_critical_error(u16 ax) {
    asm volatile(
        "pushl %%ebp\n\t"
        "movw %%cs, %%bp\n\t"
        "int $0x24\n\t"
        "popl %%ebp"
        : "+a"(ax)
        : "S"(0), "D"(0)
        : "memory", "cc");
    return static_cast<u8>(ax);
}

// Raises the error and acts on the answer as DOS does; true when the DOS
// call is to fail.
bool critical_error(u16 kind) {
    constexpr u8 ignore = 0, retry = 1, abort = 2, fail = 3;
    for (int attempt = 0; attempt < 3; ++attempt) {
        u8 answer = raise_critical_error(kind);
        if (answer == fail) return true;
        if (answer == ignore) return false;
        if (answer == abort) dos::exit_program(abort);
        if (answer != retry) return true;
    }
    return true;
}

// Whether C:\READ.ERR names the file of this path, in any case.
bool read_fails(const char* path) {
    u16 handle;
    if (!dos::open(read_error_file, dos::access_read, handle)) return false;
    char name[16] = {};
    int got = dos::read(handle, name, sizeof name - 1);
    dos::close(handle);
    int i = 0;
    for (; i < got && path[i] != 0; ++i)
        if ((name[i] | 0x20) != (path[i] | 0x20)) return false;
    return i == got && path[i] == 0;
}

// Whether standard input is a file read to its end (INT 21h AX=4400h: bit
// 7 of DX clear for a file). Its position is kept.
bool keys_ran_out() {
    dos_regs r;
    r.ax = 0x4400;
    r.bx = 0;
    if (!dos::int21(r) || (r.dx & 0x80) != 0) return false;
    u32 position, end;
    if (!dos::seek(0, 1, position) || !dos::seek(0, 2, end)) return false;
    r = dos_regs{};
    r.ax = 0x4200;  // back to the position, CX:DX from the start
    r.bx = 0;
    r.cx = static_cast<u16>(position >> 16);
    r.dx = static_cast<u16>(position);
    dos::int21(r);
    return position >= end;
}

[[noreturn]] void halt(const char* reason) {
    u16 handle;
    int length = 0;
    while (reason[length] != 0) ++length;
    if (dos::create(halted_file, handle)) write_and_close(handle, reason, length);
    dos::give_back_display();
    dos::exit_program(3);
}

}  // namespace

namespace dos::hooks {

bool port_read_word(u16 port, u16& value) {
    if (port != card_port) return false;
    int bits = card_bits();
    value = bits < 0 ? 0xffff : static_cast<u16>(0xfff0 | (bits ^ 8));
    return true;
}

bool port_write_word(u16 port, u16 value) {
    if (port != card_port) return false;
    u16 handle;
    char line[6] = {
        hex_digit(value >> 12), hex_digit(value >> 8), hex_digit(value >> 4), hex_digit(value), '\r', '\n'};
    if (open_append(log_file, handle)) write_and_close(handle, line, sizeof line);
    if (card_bits() >= 0 && dos::create(register_file, handle)) {
        char digit = hex_digit(value);
        write_and_close(handle, &digit, 1);
    }
    return true;
}

// The copies, those that wrote cells, and the cells written, since the last
// key wait.
u16 copies = 0;
u16 writing_copies = 0;
u16 snowy_accesses = 0;
u32 cells_written_since = 0;

// value as digits hexadecimal digits at out.
void put_hex(char* out, u32 value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value >>= 4) out[i] = hex_digit(static_cast<u8>(value & 15));
}

void note_writes() {
    char line[25] = {};
    put_hex(line, copies, 4);
    line[4] = ' ';
    put_hex(line + 5, writing_copies, 4);
    line[9] = ' ';
    put_hex(line + 10, cells_written_since, 8);
    line[18] = ' ';
    put_hex(line + 19, snowy_accesses, 4);
    line[23] = '\r';
    line[24] = '\n';
    copies = 0;
    snowy_accesses = 0;
    writing_copies = 0;
    cells_written_since = 0;
    u16 handle;
    if (open_append(writes_file, handle)) write_and_close(handle, line, sizeof line);
}

void key_wait() {
    if (keys_ran_out()) halt("the keys ran out");
    if (dos::display_taken()) note_writes();
    static u16 cells[2000];
    dos::far_fetch_words(cells, dos::text_segment(), 0, 2000);
    u16 handle;
    u32 size;
    if (!open_append(dos::display_taken() ? screens_file : reports_file, handle, size)) return;
    if (size >= screens_cap) {
        dos::close(handle);
        halt("the screen log reached its cap of 1000 screens");
    }
    write_and_close(handle, cells, sizeof cells);
}

void cells_written(u16 count) {
    ++copies;
    if (count == 0) return;
    ++writing_copies;
    cells_written_since += count;
}

void cga_accessed() {
    u8 status;
    asm volatile("inb %w1, %b0" : "=a"(status) : "Nd"(static_cast<u16>(0x3da)));
    if (!(status & 1) && snowy_accesses != 0xffff) ++snowy_accesses;
}

void key_read(u8 byte) {
    if (byte != 3) return;
    // As DOS does: INT 23h; a far return with the carry set ends the program.
    u16 result;
    // The carry is taken at once; a far return leaves the flags that INT
    // pushed on the stack, which DOS drops.
    asm volatile(
        "movw %%sp, %%bx\n\t"
        "int $0x23\n\t"
        "sbbw %%ax, %%ax\n\t"
        "andw $1, %%ax\n\t"
        "cmpw %%sp, %%bx\n\t"
        "je 1f\n\t"
        "addw $2, %%sp\n\t"
        "orw $0x8000, %%ax\n"
        "1:"
        : "=a"(result)
        :
        : "bx", "memory", "cc");
    if ((result & 0x8001) == 0x8001) dos::exit_program(0);
}

bool disk_error() { return file_exists(disk_error_file) && critical_error(write_protected); }

bool write_vanishes() { return file_exists(lost_write_file); }

bool disk_error_reading(const char* path) { return read_fails(path) && critical_error(bad_sector); }

}  // namespace dos::hooks
