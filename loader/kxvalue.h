// kxvalue: sets the card to the level saved in C:\KX_DATA.
#pragma once

#include "platform/types.h"
#include "setup/state.h"  // loader, among the program-wide variables

int kxvalue_main();
