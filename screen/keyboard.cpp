/*
 * Hands key reads and polls straight to the platform, buffering nothing.
 */
#include "screen/keyboard.h"

#include "platform/platform.h"

u8 read_key() { return platform::read_key(); }
bool key_waiting() { return platform::key_waiting(); }
