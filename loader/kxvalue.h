// kxvalue: sets the card to the level saved in C:\KX_DATA.
#pragma once

#include "platform/types.h"

// What a run of kxvalue did, for a platform that tells it.
enum class loader_outcome : u8 {
    no_file,      // the settings file could not be opened
    no_level,     // it holds no level (empty, or a first byte 255)
    level_set,    // the level was written to the card's register
    read_failed,  // reading it failed; the card was not written
};

// kxvalue's program-wide variables.
struct loader_state {
    i16 speedset = 1;  // the level taken from the settings file
    loader_outcome outcome = loader_outcome::no_file;
};
extern loader_state loader;

int kxvalue_main();
