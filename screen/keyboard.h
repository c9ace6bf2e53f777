// The keyboard: one key byte at a time, without echo. An extended key gives
// 0 and then its PC scan code on the next read (Up 72, Down 80).
#pragma once

#include "platform/types.h"

// Waits for a key byte and takes it.
u8 read_key();
// True when a key byte is waiting; never waits and takes nothing.
bool key_waiting();
