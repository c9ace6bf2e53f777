// The text display through the BIOS video services (INT 10h) and the
// adapter's text memory: mode 3 at B800:0000 on colour adapters, or mode 7 at
// B000:0000 where the program started in mode 7 (MDA, Hercules, a VGA with a
// monochrome monitor), which shows the cells by the monochrome table. Started
// in a black-and-white mode (0 or 2: a CGA with a monochrome or composite
// monitor, MODE BW80), it draws mode 2 at B800:0000 by the same table, in
// the attributes such a monitor shows apart (see black_and_white_attr).
//
// A copy writes only the cells that differ from what the adapter's memory
// holds, so a screen that does not change costs no writes. On a CGA, where
// the processor's accesses to that memory while the beam draws show as
// snow, each access waits for a retrace, as the BIOS does.
//
// At the end the start-up display comes back as it was: the mode (a VESA
// mode through the VESA BIOS), the cursor shape and, on an EGA or VGA, the
// rows and character height (43 or 50 rows with the 8-dot font), which
// setting the mode alone does not give. Where DOS has the memory for it, the
// program also keeps, before anything else runs, the text of the active
// page of a text mode with its cursor's place, and the adapter's state that
// the BIOS saves (VGA: INT 10h AX=1C01h, registers, BIOS data and DAC, so
// the palette, border colour, blink bit and active page; a VESA mode: AX=4F04h
// with the SVGA registers too) and, in a text mode of either, font block 0
// (plane 2, where a font that the user loaded lives), and puts them back
// after the mode.
#include "platform/dos/display.h"

#include "platform/dos/dos.h"
#include "platform/dos/hooks.h"
#include "platform/platform.h"
#include "screen/monochrome.h"

namespace {

constexpr u16 colour_memory = 0xb800;
constexpr u16 mono_memory = 0xb000;
constexpr u8 mono_mode = 7;
constexpr u8 black_and_white_mode = 2;
constexpr u16 cell_count = platform::screen_rows * platform::screen_cols;
constexpr u16 hidden_cursor = 0x2000;  // start line with bit 5: no cursor
constexpr u16 mode3_cursor = 0x0607;   // the usual underline of mode 3
constexpr u16 mode7_cursor = 0x0b0c;   // the same in mode 7's 14-line cells

// Apart from the rest, so that a program that never draws leaves them out.
platform::cell cells[cell_count];

struct display_state {
    bool taken = false;
    bool mono = false;             // mode 7 rather than mode 3
    bool black_and_white = false;  // mode 2 rather than mode 3
    bool cga = false;              // an adapter that snows: neither EGA nor later, nor mode 7
    bool ega_or_later = false;
    u8 startup_mode = 3;
    // The rows and character height of the BIOS data area at start-up, on
    // an EGA or VGA; 0 elsewhere.
    u16 startup_rows_and_height = 0;
    u16 startup_cursor = mode3_cursor;
    u16 last_tick = 0;
    bool cursor_shown = true;
    int cursor_row = 1, cursor_col = 1;
    u16 applied_shape = 0;      // the cursor shape last given to the BIOS
    u16 startup_vesa_mode = 0;  // a VESA mode at start-up (AX=4F03h), else 0
    // What was kept at start-up, in a DOS memory block (0: nothing): the
    // active page's text from its offset, then, each from a paragraph of
    // its own, the BIOS's state save and font block 0.
    u16 kept = 0;
    u16 kept_text_segment = 0;  // B800h or B000h, 0 for no text
    u16 kept_text_offset = 0;
    u16 kept_text_words = 0;
    u8 kept_page = 0;
    u16 kept_position = 0;         // the page's cursor, row in the high byte
    u16 kept_state = 0;            // the state's segment, 0 for none
    u16 kept_state_call = 0;       // 1C00h (VGA) or 4F04h (VESA)
    u16 kept_font = 0;             // the font's segment, 0 for none
    void (*put_back)() = nullptr;  // what puts the kept display back, once kept
};

display_state display;

// What INT 10h gave back in AX, BX, CX and DX at the last call.
struct {
    u16 ax, bx, cx, dx;
} answer;

// INT 10h with AX, BX, CX and DX (some BIOSes change BP, SI and DI too).
[[gnu::noinline]] void video(u16 ax, u16 bx = 0, u16 cx = 0, u16 dx = 0) {
    asm volatile(
        "pushl %%ebp\n\t"
        "int $0x10\n\t"
        "popl %%ebp\n\t"
        "cld"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
        :
        : "si", "di", "memory", "cc");
    answer = {ax, bx, cx, dx};
}

// INT 10h with ES:BX pointing to segment:0 for the state calls.
void video_state(u16 call, u8 function, u16 segment) {
    u16 ax = call == 0x4f04 ? 0x4f04 : static_cast<u16>(0x1c00 | function);
    u16 bx = 0, cx = call == 0x4f04 ? 0x000f : 0x0007, dx = function;
    u32 si = segment;
    asm volatile(
        "pushl %%ebp\n\t"
        "pushw %%es\n\t"
        "movw %w4, %%es\n\t"
        "int $0x10\n\t"
        "popw %%es\n\t"
        "popl %%ebp\n\t"
        "cld"
        : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "+S"(si)
        :
        : "di", "memory", "cc");
    answer = {ax, bx, cx, dx};
}

void bios_set_cursor_shape(u16 shape) { video(0x0100, 0, shape); }

// The BIOS data area's rows less one (0040:0084) and character height
// (0040:0085) in one word.
u16 bios_rows_and_height() { return dos::far_read_word(0x40, 0x84); }

// The start-up mode, set through the BIOS, with its rows and character
// height on an EGA or VGA: where the mode's own differ, the adapter's font of
// the start-up height is loaded into it (AX=1112h 8 dots, 1111h 14, 1114h
// 16, block 0), which sets the rows from the scan lines (the mode set keeps
// a VGA's choice of 350 or 400 lines: 43 or 50 rows of 8 dots).
void set_startup_mode() {
    if (display.startup_vesa_mode != 0) {
        video(0x4f02, display.startup_vesa_mode);
        return;
    }
    const u8 mode = display.startup_mode;
    video(mode);
    const u16 wanted = display.startup_rows_and_height;
    const u8 height = static_cast<u8>(wanted >> 8);
    const u16 font = height == 8 ? 0x1112 : height == 14 ? 0x1111 : height == 16 ? 0x1114 : 0;
    bool text_mode = mode <= 3 || mode == mono_mode;
    if (font != 0 && text_mode && bios_rows_and_height() != wanted) video(font);
}

// A monochrome attribute as a CGA shows it on a monitor without colours,
// where only black, dark grey, light grey and white stand apart and nothing
// is underlined. Three looks are left: reverse (black on light grey; bright
// text there would be dark grey, which hardly shows), bright for what mode
// 7 underlines (text on a light grey bar: the menu's labels, the chosen
// hot-key line), and plain for the rest, mode 7's intense text included, so
// that the chosen hot-key line stands apart from the bright lines around it.
u8 black_and_white_attr(u8 attr) {
    if (mono::is_reverse(attr)) return mono::reverse;
    return mono::is_underline(attr) ? mono::intense : mono::plain;
}

void show_cursor() {
    if (!display.taken) return;
    u16 shape = !display.cursor_shown ? hidden_cursor : display.mono ? mode7_cursor : mode3_cursor;
    if (shape != display.applied_shape) {
        bios_set_cursor_shape(shape);
        display.applied_shape = shape;
    }
    if (display.cursor_shown)
        video(0x0200, 0, 0, static_cast<u16>(((display.cursor_row - 1) << 8) | (display.cursor_col - 1)));
}

void take_display() {
    if (display.taken) return;
    video(display.mono ? mono_mode : display.black_and_white ? black_and_white_mode : 3);
    display.taken = true;
    display.applied_shape = 0;
    show_cursor();
}

// A CGA's status port: bit 0 while the beam is off between two lines or two
// frames, bit 3 during the vertical retrace.
constexpr u16 cga_status = 0x3da;

u8 cga_status_now() {
    u8 value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(cga_status));
    return value;
}

// Returns when the CGA's memory can be read and written without snow: at
// once during the vertical retrace, else at the start of the next line's
// retrace, with interrupts off until the caller's access is made.
void wait_for_retrace() {
    if (cga_status_now() & 8) return;
    asm volatile("cli" ::: "memory");
    while (cga_status_now() & 1) {
    }
    while (!(cga_status_now() & 1)) {
    }
}

// count cells to the adapter's memory at segment:offset, each only where it
// differs from what is there; the number written.
u16 update_cells(u16 segment, u16 offset, const platform::cell* source, u16 count) {
    u16 written = 0;
    for (u16 i = 0; i < count; ++i, offset += 2) {
        const u16 wanted = static_cast<u16>(source[i].code | (source[i].attr << 8));
        if (display.cga) wait_for_retrace();
        if (dos::far_read_word(segment, offset) != wanted) {
            dos::far_write_word(segment, offset, wanted);
            ++written;
        }
        if (display.cga) {
            dos::hooks::cga_accessed();
            asm volatile("sti" ::: "memory");
        }
    }
    return written;
}

// count words from one segment to another, on a CGA each in a retrace.
void copy_words(u16 to_segment, u16 to, u16 from_segment, u16 from, u16 count) {
    if (!display.cga) {
        dos::far_move_words(to_segment, to, from_segment, from, count);
        return;
    }
    for (u16 i = 0; i < count; ++i, to += 2, from += 2) {
        wait_for_retrace();
        dos::far_write_word(to_segment, to, dos::far_read_word(from_segment, from));
        dos::hooks::cga_accessed();
        asm volatile("sti" ::: "memory");
    }
}

u16 paragraphs(u32 bytes) { return static_cast<u16>((bytes + 15) / 16); }

// A VGA's sequencer and graphics controller, index then data.
constexpr u16 sequencer = 0x3c4, graphics = 0x3ce;
// Font block 0 of a text mode: 256 characters of 32 bytes in plane 2.
constexpr u16 font_words = 256 * 32 / 2;

[[gnu::noinline]] u8 read_register(u16 port, u8 index) {
    platform::port_write_byte(port, index);
    return platform::port_read_byte(static_cast<u16>(port + 1));
}

[[gnu::noinline]] void write_register(u16 port, u8 index, u8 value) {
    platform::port_write_byte(port, index);
    platform::port_write_byte(static_cast<u16>(port + 1), value);
}

// The registers that make plane 2 alone readable and writable at A000:0000,
// as the BIOS loads a font (sequencer 2 and 4, graphics controller 4 to 6),
// and their values for it.
constexpr struct {
    u16 port;
    u8 index, plane_2;
} plane_registers[] = {
    {sequencer, 2, 4}, {sequencer, 4, 7}, {graphics, 4, 2}, {graphics, 5, 0}, {graphics, 6, 4}};
constexpr int plane_register_count = sizeof plane_registers / sizeof plane_registers[0];

// Sets the plane registers, inside a synchronous reset of the sequencer.
void set_plane_registers(const u8* values) {
    write_register(sequencer, 0, 1);
    for (int i = 0; i < plane_register_count; ++i)
        write_register(plane_registers[i].port, plane_registers[i].index, values[i]);
    write_register(sequencer, 0, 3);
}

// Copies font block 0 between plane 2 of a VGA in a text mode and the
// program's copy at segment, then sets the registers back as they were.
void copy_font(u16 segment, bool to_plane) {
    u8 saved[plane_register_count], plane_2[plane_register_count];
    for (int i = 0; i < plane_register_count; ++i) {
        saved[i] = read_register(plane_registers[i].port, plane_registers[i].index);
        plane_2[i] = plane_registers[i].plane_2;
    }
    asm volatile("cli" ::: "memory");
    set_plane_registers(plane_2);
    if (to_plane)
        dos::far_move_words(0xa000, 0, segment, 0, font_words);
    else
        dos::far_move_words(segment, 0, 0xa000, 0, font_words);
    set_plane_registers(saved);
    asm volatile("sti" ::: "memory");
}

void put_back_startup_display();

}  // namespace

namespace dos {

// The text of a text mode's active page, its cursor's place, the BIOS's
// state save and a VGA's font, into a DOS memory block where DOS has one.
void keep_startup_display() {
    const bool ega_or_later = display.ega_or_later;
    const u8 mode = display.startup_mode;
    const u16 vesa = display.startup_vesa_mode;
    const bool vesa_text = vesa >= 0x108 && vesa <= 0x10c;
    if (vesa != 0 ? vesa_text : mode <= 3 || mode == mono_mode) {
        const u16 columns = dos::far_read_word(0x40, 0x4a);
        const u16 rows = ega_or_later ? static_cast<u16>(dos::far_read_byte(0x40, 0x84) + 1) : 25;
        const u32 words = static_cast<u32>(columns) * rows;
        if (words > 0 && words <= 0x4000) {
            display.kept_text_segment = mode == mono_mode && vesa == 0 ? mono_memory : colour_memory;
            display.kept_text_offset = dos::far_read_word(0x40, 0x4e);
            display.kept_text_words = static_cast<u16>(words);
        }
    }
    u16 state_blocks = 0;  // of 64 bytes
    if (vesa != 0) {
        video_state(0x4f04, 0, 0);
        if (answer.ax == 0x004f) display.kept_state_call = 0x4f04;
    } else if (ega_or_later) {
        video_state(0x1c00, 0, 0);
        if ((answer.ax & 0xff) == 0x1c) display.kept_state_call = 0x1c00;
    }
    // A state of more than 4 KB is none that a BIOS saves: not kept.
    if (display.kept_state_call != 0) state_blocks = answer.bx;
    if (state_blocks > 64) display.kept_state_call = 0, state_blocks = 0;
    const u16 text_paragraphs = paragraphs(display.kept_text_words * 2u);
    const u16 state_paragraphs = static_cast<u16>(state_blocks * 4);
    // The font of a VGA or VESA text mode that shows block 0 alone (character map
    // select 0) and DOS has the memory for it too.
    const bool font =
        display.kept_state_call != 0 && display.kept_text_words != 0 && read_register(sequencer, 3) == 0;
    dos_regs r;
    r.ax = 0x4800;
    r.bx = static_cast<u16>(text_paragraphs + state_paragraphs + (font ? paragraphs(font_words * 2u) : 0));
    if (font && !dos::int21(r)) {
        r.ax = 0x4800;
        r.bx = static_cast<u16>(text_paragraphs + state_paragraphs);
    } else if (font) {
        display.kept_font = static_cast<u16>(r.ax + text_paragraphs + state_paragraphs);
    }
    if (display.kept_font == 0 && (r.bx == 0 || !dos::int21(r))) return;
    display.kept = r.ax;
    display.put_back = put_back_startup_display;
    if (display.kept_font != 0) copy_font(display.kept_font, false);
    display.kept_page = dos::far_read_byte(0x40, 0x62);
    video(0x0300, static_cast<u16>(display.kept_page << 8));
    display.kept_position = answer.dx;
    copy_words(display.kept, 0, display.kept_text_segment, display.kept_text_offset, display.kept_text_words);
    if (display.kept_state_call != 0) {
        display.kept_state = static_cast<u16>(display.kept + text_paragraphs);
        // Saving may change the state, so it is put back at once.
        video_state(display.kept_state_call, 1, display.kept_state);
        video_state(display.kept_state_call, 2, display.kept_state);
    }
}

bool give_up_kept_font() {
    if (display.kept_font == 0) return false;
    // The font is the block's last part: the block shrinks to the rest.
    dos_regs r;
    r.ax = 0x4a00;
    r.bx = static_cast<u16>(display.kept_font - display.kept);
    r.es = display.kept;
    if (!dos::int21(r)) return false;
    display.kept_font = 0;
    return true;
}

}  // namespace dos

namespace {

// What keep_startup_display() kept, after the start-up mode.
void put_back_startup_display() {
    if (display.kept_state != 0) video_state(display.kept_state_call, 2, display.kept_state);
    if (display.kept_font != 0) copy_font(display.kept_font, true);
    if (display.kept_page != 0) video(static_cast<u16>(0x0500 | display.kept_page));
    copy_words(display.kept_text_segment, display.kept_text_offset, display.kept, 0, display.kept_text_words);
    video(0x0200, static_cast<u16>(display.kept_page << 8), 0, display.kept_position);
}

}  // namespace

namespace dos {

void present() {
    if (!display.taken) return;
    u16 written = 0;
    if (display.mono || display.black_and_white) {
        platform::cell row[platform::screen_cols];
        for (u16 r = 0; r < platform::screen_rows; ++r) {
            mono::cells_of(cells + r * platform::screen_cols, row, platform::screen_cols);
            if (display.black_and_white)
                for (platform::cell& c : row) c.attr = black_and_white_attr(c.attr);
            written +=
                update_cells(text_segment(), static_cast<u16>(r * sizeof row), row, platform::screen_cols);
        }
    } else {
        written = update_cells(colour_memory, 0, cells, cell_count);
    }
    hooks::cells_written(written);
    display.last_tick = bios_ticks();
}

void present_if_due() {
    if (display.taken && bios_ticks() != display.last_tick) present();
}

void note_startup_display() {
    video(0x0f00);  // the current mode in AL
    const u8 mode = static_cast<u8>(answer.ax & 0x7f);
    display.startup_mode = mode;
    video(0x0300);  // page 0's cursor shape in CX
    display.startup_cursor = answer.cx;
    display.mono = mode == mono_mode;
    display.black_and_white = mode == 0 || mode == black_and_white_mode;
    // An EGA or later changes BL in its answer to AH=12h BL=10h.
    video(0x1200, 0x0010);
    const bool ega_or_later = (answer.bx & 0xff) != 0x10;
    display.ega_or_later = ega_or_later;
    if (ega_or_later) display.startup_rows_and_height = bios_rows_and_height();
    display.cga = !ega_or_later && !display.mono;
    video(0x4f03);
    if (answer.ax == 0x004f && (answer.bx & 0x3fff) >= 0x100) display.startup_vesa_mode = answer.bx & 0x3fff;
}

void set_startup_display() {
    const bool drawn = display.taken;
    display.taken = false;
    set_startup_mode();
    // Only where the program had drawn: before that the mode alone clears
    // the screen for the reports, whose cursor must stay at the top.
    if (drawn && display.put_back) display.put_back();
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
