// The controlling terminal as the PC's text display and keyboard.
#pragma once

namespace host {

// Gives the terminal back as it was (alternate screen off, cursor and modes
// restored). Safe to call at any time, also from a signal handler's path and
// when the terminal was never taken.
void terminal_give_back();

}  // namespace host
