// The settings file C:\KX_DATA: level character, modifier byte, two key codes.
#pragma once

#include "platform/types.h"
#include "setup/settings_format.h"

void write_settings();
// True when the file could be opened; sets the level and the hot-key choice.
bool read_settings();
