// The PC's text display and keyboard on the controlling terminal.
//
// The cells live here; while mode 3 is in force the terminal shows them, sent
// as the changes since the last frame before every blocking key wait and at
// most about 60 times a second while a loop polls for keys. Keys that are
// already waiting are given out without a frame in between (for at most
// about 16 ms), so that a burst of keys ends in one frame. A terminal too
// small for 80 by 25 cells shows a notice instead and the program waits there,
// dropping keys other than Ctrl+C, until it is large enough.
#include <cstring>
#include <string>

#include "platform/host/ports/port_backend.h"
#include "platform/host/standard_output.h"
#include "platform/host/terminal/frame_encoder.h"
#include "platform/host/terminal/terminal.h"
#include "platform/host/terminal/terminal_device.h"
#include "platform/platform.h"

namespace {

constexpr int cell_count = platform::screen_rows * platform::screen_cols;
constexpr long poll_present_interval_ms = 16;
// How long keys that keep coming may hold a frame back.
constexpr long coalesce_ms = 16;

struct display_state {
    platform::cell cells[cell_count];
    platform::cell shown[cell_count];  // what the terminal shows
    bool shown_valid = false;
    int rows = 0;
    int cols = 0;
    bool cursor_shown = false;
    int cursor_row = 1;
    int cursor_col = 1;
    long last_present_ms = 0;
    long held_since_ms = -1;  // keys given out since then without a frame; -1: none
    host::terminal_state terminal;
};
display_state display;

bool large_enough() { return display.rows >= platform::screen_rows && display.cols >= platform::screen_cols; }

// Waits for input, or for a lone Escape to settle.
void wait_for_keys() {
    const long deadline = host::tty_keys().deadline();
    int timeout = -1;
    if (deadline >= 0) {
        const long left = deadline - host::tty_now_ms();
        timeout = left < 0 ? 0 : static_cast<int>(left);
    }
    host::tty_wait(timeout);
}

// Brings the terminal up to date with the cells.
void present() {
    if (!host::tty_screen_taken()) return;
    for (bool notice_shown = false;;) {
        const int old_rows = display.rows;
        const int old_cols = display.cols;
        if (host::tty_size(display.rows, display.cols) || display.rows != old_rows ||
            display.cols != old_cols) {
            display.shown_valid = false;
            notice_shown = false;
        }
        if (large_enough()) break;
        if (!notice_shown) {
            host::tty_write(host::encode_notice(host::tty_caps(), display.rows, display.cols));
            notice_shown = true;
        }
        wait_for_keys();
        host::tty_keys().drop_keys();
    }

    const host::terminal_caps& caps = host::tty_caps();
    if (host::tty_take_redraw()) display.shown_valid = false;
    // An unknown picture is cleared and drawn again; otherwise only what
    // the terminal does not show already is sent, whatever the program
    // cleared and drew in between.
    std::string bytes = display.shown_valid ? host::encode_frame(caps, display.shown, display.cells,
                                                                 display.rows, display.cols, display.terminal)
                                            : host::encode_redraw(caps, display.cells, display.rows,
                                                                  display.cols, display.terminal);
    bytes += host::encode_cursor(caps, display.terminal, display.cursor_shown, display.cursor_row - 1,
                                 display.cursor_col - 1);
    if (!bytes.empty()) host::tty_write(bytes);
    std::memcpy(display.shown, display.cells, sizeof display.shown);
    display.shown_valid = true;
    display.last_present_ms = host::tty_now_ms();
    display.held_since_ms = -1;
}

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

namespace platform {

cell* screen_cells() { return display.cells; }

void screen_set_mode(i16 mode) {
    if (mode == 3) {
        if (!host::tty_open()) return;
        host::tty_take_screen();
        display.shown_valid = false;
        host::stdout_want_line_start(false);
    } else if (mode == -1) {
        // Before the screen was taken (the missing-file reports): the next
        // text begins on a line of its own.
        if (!host::tty_screen_taken()) host::stdout_want_line_start(true);
        host::terminal_give_back();
    }
}

void screen_set_cursor(bool shown, int row, int col) {
    row = clamp(row, 1, screen_rows);
    col = clamp(col, 1, screen_cols);
    display.cursor_shown = shown;
    display.cursor_row = row;
    display.cursor_col = col;
}

u8 read_key() {
    // Nothing of the machine's is held back while the program waits, nor
    // when a Ctrl+C read here ends it.
    host::settle_ports();
    if (!host::tty_open()) host::tty_end(129);
    // A text on standard output that the terminal does not show (the
    // missing-file report in a file) is shown there too while the program
    // waits, before it takes the screen.
    if (std::string unseen = host::stdout_take_unseen(); !unseen.empty() && !host::tty_screen_taken())
        host::tty_write(unseen);
    host::tty_raw();
    for (;;) {
        // A key that is already there is given out without a frame, unless
        // keys have held the frame back for long enough.
        if (!host::tty_keys().has_key()) host::tty_wait(0);
        if (host::tty_keys().has_key()) {
            const long now = host::tty_now_ms();
            if (display.held_since_ms < 0) display.held_since_ms = now;
            if (now - display.held_since_ms >= coalesce_ms) present();
            return host::tty_keys().take_key();
        }
        present();
        if (host::tty_keys().has_key()) return host::tty_keys().take_key();
        wait_for_keys();
    }
}

bool key_waiting() {
    host::settle_ports();
    if (!host::tty_open()) host::tty_end(129);
    host::tty_raw();
    if (host::tty_now_ms() - display.last_present_ms >= poll_present_interval_ms) present();
    if (!host::tty_keys().has_key()) host::tty_wait(0);
    return host::tty_keys().has_key();
}

}  // namespace platform
