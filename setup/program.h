// cardsetup's start-up, main loop and exit.
#pragma once

// Shows the cursor again and gives back the start-up video mode.
void restore_console();
// Start-up's settings: the level and the hot-key choice taken from the
// settings file, which is then made to agree with the card's level.
void take_settings();
// The whole program: start-up, main menu loop, exit sequence.
int cardsetup_main();
