// cardsetup's program state, shared by its screens (setup/program).
#pragma once

#include "platform/types.h"

struct program_state {
    i16 menu_item = 1;      // highlighted main-menu item, 1 to 4
    i16 speedset = 1;       // confirmed speed level, 1 to 16
    i16 speed_edit = 1;     // level being edited on the speed screen
    i16 hotkey_choice = 1;  // hot-key choice being edited, 1 to 10
    i16 hotkey_saved = 1;   // last confirmed hot-key choice, 1 to 10
    i16 card_present = 1;   // 0 once the status screen finds no card
    i16 test_stage = 0;     // joystick test stage, 0 to 3
};
