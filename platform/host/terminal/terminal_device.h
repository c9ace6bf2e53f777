// The controlling terminal (/dev/tty) as a device: opened on first use, raw
// keyboard, the screen taken and given back, output, and key bytes through a
// key_decoder. Standard output is never used for it.
//
// The program ends at once, with the terminal given back, on Ctrl+C (status
// 130), on SIGINT, SIGTERM, SIGHUP and SIGQUIT (128 + the signal) and at the
// end of the terminal's input (status 129). Ctrl+Z (SIGTSTP) gives the
// terminal back while the program is stopped; on going on it is taken again
// and tty_take_redraw asks for the whole screen.
#pragma once

#include <string>

#include "platform/host/terminal/frame_encoder.h"
#include "platform/host/terminal/key_decoder.h"

namespace host {

// Opens the terminal when that has not been tried yet; false when the
// process has none.
bool tty_open();
const terminal_caps& tty_caps();
key_decoder& tty_keys();

// Keys without echo or line editing; Ctrl+C arrives as a byte. Undone by
// terminal_give_back.
void tty_raw();
// The alternate screen, keypad transmit on, cursor hidden, cleared. Undone by
// terminal_give_back.
void tty_take_screen();
bool tty_screen_taken();

void tty_write(const std::string& bytes);
// True once after the program went on from a stop: the terminal's picture is
// unknown and the screen is to be sent whole.
bool tty_take_redraw();
// The terminal's size, asked of the terminal only after a resize signal.
// True when it may have changed since the last call.
bool tty_size(int& rows, int& cols);
// Waits at most timeout_ms (negative: as long as it takes) for bytes from the
// terminal or a resize, and gives what came to the key decoder, together with
// the time, so that a lone Escape settles.
void tty_wait(int timeout_ms);
// A monotonic clock in milliseconds.
long tty_now_ms();
// Gives the terminal back and ends the process with the status, running no
// more of the program.
[[noreturn]] void tty_end(int status);

}  // namespace host
