// The text display through the BIOS video services (INT 10h) and the
// adapter's text memory: mode 3 at B800:0000 on colour adapters, or mode 7 at
// B000:0000 where the program started in mode 7 (MDA, Hercules, a VGA with a
// monochrome monitor), which shows the cells by the monochrome table.
#include "platform/dos/display.h"

#include "platform/dos/dos.h"
#include "platform/platform.h"
#include "screen/monochrome.h"

namespace {

constexpr u16 colour_memory = 0xb800;
constexpr u16 mono_memory = 0xb000;
constexpr u8 mono_mode = 7;
constexpr u16 cell_count = platform::screen_rows * platform::screen_cols;
constexpr u16 hidden_cursor = 0x2000;  // start line with bit 5: no cursor
constexpr u16 mode3_cursor = 0x0607;   // the usual underline of mode 3
constexpr u16 mode7_cursor = 0x0b0c;   // the same in mode 7's 14-line cells

// Apart from the rest, so that a program that never draws leaves them out.
platform::cell cells[cell_count];

struct display_state {
    bool taken = false;
    bool mono = false;  // mode 7 rather than mode 3
    u8 startup_mode = 3;
    u16 startup_cursor = mode3_cursor;
    u16 last_tick = 0;
    bool cursor_shown = true;
    int cursor_row = 1, cursor_col = 1;
    u16 applied_shape = 0;  // the cursor shape last given to the BIOS
};

display_state display;

void bios_set_cursor_shape(u16 shape) {
    dos_regs r;
    r.ax = 0x0100;
    r.cx = shape;
    dos_int10(&r);
}

void bios_set_cursor_position(int row, int col) {
    dos_regs r;
    r.ax = 0x0200;
    r.bx = 0;  // page 0
    r.dx = static_cast<u16>(((row - 1) << 8) | (col - 1));
    dos_int10(&r);
}

void bios_set_mode(u8 mode) {
    dos_regs r;
    r.ax = mode;
    dos_int10(&r);
}

void show_cursor() {
    if (!display.taken) return;
    u16 shape = !display.cursor_shown ? hidden_cursor : display.mono ? mode7_cursor : mode3_cursor;
    if (shape != display.applied_shape) {
        bios_set_cursor_shape(shape);
        display.applied_shape = shape;
    }
    if (display.cursor_shown) bios_set_cursor_position(display.cursor_row, display.cursor_col);
}

void take_display() {
    if (display.taken) return;
    bios_set_mode(display.mono ? mono_mode : 3);
    display.taken = true;
    display.applied_shape = 0;
    show_cursor();
}

}  // namespace

namespace dos {

void present() {
    if (!display.taken) return;
    if (display.mono) {
        platform::cell row[platform::screen_cols];
        for (u16 r = 0; r < platform::screen_rows; ++r) {
            mono::cells_of(cells + r * platform::screen_cols, row, platform::screen_cols);
            far_copy_words(mono_memory, static_cast<u16>(r * sizeof row), row, platform::screen_cols);
        }
    } else {
        far_copy_words(colour_memory, 0, cells, cell_count);
    }
    display.last_tick = bios_ticks();
}

void present_if_due() {
    if (display.taken && bios_ticks() != display.last_tick) present();
}

void note_startup_display() {
    dos_regs r;
    r.ax = 0x0f00;  // current mode in AL
    dos_int10(&r);
    display.startup_mode = static_cast<u8>(r.ax & 0x7f);
    r = dos_regs{};
    r.ax = 0x0300;  // cursor shape in CX (page 0)
    dos_int10(&r);
    display.startup_cursor = r.cx;
    display.mono = display.startup_mode == mono_mode;
}

void set_startup_display() {
    display.taken = false;
    bios_set_mode(display.startup_mode);
    bios_set_cursor_shape(display.startup_cursor);
}

void give_back_display() {
    if (display.taken) set_startup_display();
}

bool display_taken() { return display.taken; }

u16 text_segment() { return display.mono ? mono_memory : colour_memory; }

}  // namespace dos

namespace platform {

cell* screen_cells() { return cells; }

void screen_set_mode(i16 mode) {
    if (mode == 3) take_display();
    if (mode == -1) dos::set_startup_display();
}

void screen_set_cursor(bool shown, int row, int col) {
    display.cursor_shown = shown;
    display.cursor_row = row;
    display.cursor_col = col;
    show_cursor();
}

}  // namespace platform
