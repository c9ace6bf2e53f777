// The card's speed register at port 0x200. Levels are 1 to 16; the register
// operations take and give level codes (the level minus 1).
#pragma once

#include "platform/types.h"

void setport(i16 level_code);
i16 getport();

struct card_test_result {
    bool answers;
    i16 level_code;  // the code the card held before the test
};
card_test_result test_card();
