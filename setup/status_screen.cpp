// placeholder: being written
#include "setup/screens.h"

void draw_status_screen() {}
void run_status_screen() {}
