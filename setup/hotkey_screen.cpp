// placeholder: being written
#include "setup/screens.h"

void draw_hotkey_screen() {}
void draw_hotkey_line(i16) {}
void run_hotkey_screen() {}
