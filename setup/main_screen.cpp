// placeholder: being written
#include "setup/screens.h"

void draw_main_screen() {}
void draw_footer() {}
void draw_menu_labels() {}
void highlight_item(i16) {}
void unhighlight_item(i16) {}
void draw_subscreen_backdrop() {}
