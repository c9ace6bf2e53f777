// cardsetup's start-up, main loop and exit.
#pragma once

// Shows the cursor again and gives back the start-up video mode.
void restore_console();
// The whole program: start-up, main menu loop, exit sequence.
int cardsetup_main();
