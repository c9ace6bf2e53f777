// The keyboard: one key byte at a time, without echo. An extended key gives
// 0 and then its PC scan code on the next read (Up 72, Down 80).
#pragma once

#include "platform/types.h"

// The key bytes the screens act on.
constexpr u8 key_extended = 0;  // first byte of an extended key
constexpr u8 key_enter = 13;
constexpr u8 key_escape = 27;
constexpr u8 key_plus = 43;
constexpr u8 key_minus = 45;
constexpr u8 key_up = 72;              // scan code, also "H"
constexpr u8 key_down = 80;            // scan code, also "P"
constexpr u8 key_restart = 82;         // "R", also the Insert key's scan code
constexpr u8 key_restart_small = 114;  // "r"

// Waits for a key byte and takes it.
u8 read_key();
// True when a key byte is waiting; never waits and takes nothing.
bool key_waiting();
