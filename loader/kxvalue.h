// kxvalue: sets the card to the level saved in C:\KX_DATA.
#pragma once

#include "platform/types.h"

struct loader_state {
    i16 speedset = 1;
};

int kxvalue_main();
