// kxvalue: sets the card to the level saved in C:\KX_DATA.
#pragma once

#include "platform/types.h"

// kxvalue's program-wide variables.
struct loader_state {
    i16 speedset = 1;  // the level taken from the settings file
};
extern loader_state loader;

int kxvalue_main();
