// The display on DOS: the system draws into cells of the program's own, and
// the platform copies them to the adapter's text memory.
#pragma once

#include "platform/types.h"

namespace dos {

// Copies the cells to the adapter while the program holds the display (mode
// 3, or through the monochrome table mode 7 on a monochrome adapter and mode
// 2 where it started in black and white); before
// that (and after it gave the display back) it copies nothing, so what DOS
// printed stays readable.
void present();
// present(), at most once per BIOS timer tick (18.2 times a second): for
// loops that poll for keys.
void present_if_due();
// Takes note of the start-up video mode and cursor shape, and on an EGA or
// VGA of its rows and character height; called once, before the program
// runs.
void note_startup_display();
// After it, for a program that takes the display: keeps the text of the
// active page, its cursor's place, the adapter's state and a VGA's font
// where DOS has the memory, for set_startup_display() to put back.
void keep_startup_display();
// Gives the memory of the font that keep_startup_display() kept back to
// DOS (the font then does not come back): true when there was one. The
// 8 KB are worth less than an outside program that did not fit beside them.
bool give_up_kept_font();
// Sets the start-up video mode (with its rows and character height) and
// cursor shape through the BIOS, which also clears the screen, whether or
// not the program had taken the display; where it had, puts back what
// note_startup_display() kept.
void set_startup_display();
// The same, but only when the program had taken the display: what a break
// and the end of the program need. Safe to call at any time.
void give_back_display();
// Whether the program holds the display.
bool display_taken();
// The segment of the text memory the program draws into: B800h in modes 3
// and 2, B000h in mode 7.
u16 text_segment();

}  // namespace dos
