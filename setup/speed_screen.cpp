// placeholder: being written
#include "setup/screens.h"

void draw_speed_screen() {}
void show_speed_level() {}
void draw_speed_gauge(i16, i16, i16) {}
void run_speed_screen() {}
