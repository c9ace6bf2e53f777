// The speed screen's key loop on its own, for callers that have drawn the
// screen already.
#pragma once

// Reads keys until Enter or Escape: "+" and "-" change speed_edit, Enter
// confirms it to the card and the settings file, both return to the main
// screen.
void speed_screen_keys();
