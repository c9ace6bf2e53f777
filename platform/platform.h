// What the system needs of the machine it runs on: files by DOS path, the
// command interpreter, standard output, the keyboard, the text display's cells
// and mode, and the I/O ports with the interrupt flag.
//
// The system itself (setup/, hardware/, screen/, loader/) reaches the machine
// only through these functions. Each platform provides all of them: DOS
// (platform/dos/), Linux with its terminal (platform/host/), and the headless
// platforms that the tests and the fuzz targets run the system on. A program's
// entry file on each platform hands the program's own entry (cardsetup_main,
// kxvalue_main) to that platform's start-up.
#pragma once

#include "platform/types.h"

namespace platform {

// ---- Text display ---------------------------------------------------------
// 25 rows of 80 cells, row-major, laid out like the PC adapter's text memory:
// a character code (code page 437) and an attribute byte whose low four bits
// are the text colour and bits 4 to 6 the background colour.
struct cell {
    u8 code;
    u8 attr;
};
constexpr int screen_rows = 25;
constexpr int screen_cols = 80;

constexpr u8 make_attr(int text, int background) {
    return static_cast<u8>((text & 15) | ((background & 7) << 4));
}

// The display's cells. The system writes them directly; the platform shows
// them (the Linux terminal sends the cells that changed before every key wait
// and at most about 60 times a second while a loop polls for keys).
cell* screen_cells();

// 3 takes the display in 80x25 colour text (a display without colours shows
// it through screen/monochrome.h); -1 gives it back exactly as it was when
// the program started. Other values are ignored.
void screen_set_mode(i16 mode);

// Shows or hides the text cursor; row and column are 1-based screen positions.
void screen_set_cursor(bool shown, int row, int col);

// ---- Keyboard -------------------------------------------------------------
// One key byte, waiting for it, without echo. Extended keys give 0 and then
// the PC scan code on the next call.
u8 read_key();
// True when a key byte can be read at once; never waits, takes nothing.
bool key_waiting();

// ---- Files ----------------------------------------------------------------
enum class file_mode : u8 {
    read_binary,   // bytes as stored
    read_text,     // CR LF reads as LF, a lone CR stays, byte 26 ends the file
    write_binary,  // a new file; close() puts it in place of the old one whole
};
constexpr int no_file = -1;

// Opens a file by DOS path ("C:\\KX_DATA", "msg41"); no_file when it cannot
// be opened.
int file_open(const char* dos_path, file_mode mode);
// The next byte (0 to 255), or -1 at the end of the file.
int file_get(int handle);
// Writes one byte; false when it could not be written.
bool file_put(int handle, u8 byte);
// Closes the file. For a file opened for writing, the bytes written replace
// the old file only when every write succeeded; the result says whether the
// new contents are in place. A reading handle gives false when a read failed
// (a disk error) before the end of the file, true otherwise.
bool file_close(int handle);

// ---- Command interpreter and standard output -------------------------------
// Runs an outside program by name through the command interpreter and waits
// for it; its status is not looked at.
void run_command(const char* name);
// Writes a zero-terminated code-page-437 text to standard output.
void stdout_write(const char* text);

// ---- I/O ports and the interrupt flag --------------------------------------
u16 port_read_word(u16 port);
void port_write_word(u16 port, u16 value);
u8 port_read_byte(u16 port);
void port_write_byte(u16 port, u8 value);
void interrupts_disable();
void interrupts_enable();

}  // namespace platform
