// The format of the settings file C:\KX_DATA, which cardsetup writes and
// reads and kxvalue reads: 4 bytes, the level character, the modifier byte of
// the hot-key pair and the pair's two key codes.
#pragma once

#include "platform/types.h"

constexpr const char* settings_path = "C:\\KX_DATA";

// The level character is this base plus the level (48, "1" for level 1).
constexpr int level_base = 48;
// A first byte 255 says that no level is saved.
constexpr int unset_level_byte = 255;

constexpr u8 level_byte_of(i16 level) { return static_cast<u8>(level_base + level); }

// The level that a first byte read from the file gives, into level; false
// when there is none (the file ends before it, or it is the unset byte). The
// byte counts as a signed 8-bit number, with no range check: the reader
// decides what to do with a level the card cannot hold.
constexpr bool level_of_byte(int level_byte, i16& level) {
    if (level_byte < 0 || level_byte == unset_level_byte) return false;
    level = static_cast<i16>(static_cast<i8>(level_byte) - level_base);
    return true;
}
