// The main screen and the four item screens.
#pragma once

#include "hardware/speed_register.h"
#include "platform/types.h"

// Main screen and menu.
void draw_main_screen();
void draw_footer();
void draw_menu_labels();
void highlight_item(i16 item);
void unhighlight_item(i16 item);
// What every item screen ends with: the main screen again, with the
// highlight on the item that was opened.
void back_to_main_screen();
// The backdrop every item screen begins with: the footer, then the shadowed
// panel; leaves text 3 on background 1 in force.
void draw_subscreen_backdrop();

// The status screen's presence test: whether the card answers, and the
// level code it held; a card that does not answer clears card_present.
card_test_result find_card();
// Item 1: the adapter status screen, then its wait for Escape (the main loop
// redraws the main screen afterwards, as after item 2).
void draw_status_screen();
void run_status_screen();

// Item 2: the joystick test.
void joystick_test();

// Item 3: the speed screen with its key loop.
void draw_speed_screen();
void show_speed_level();
void draw_speed_gauge(i16 col, i16 row, i16 level);
void run_speed_screen();
// Enter on the speed screen: speed_edit confirmed, set on the card and saved.
void confirm_speed_level();

// Item 4: the hot-key screen with its key loop.
void draw_hotkey_screen();
void draw_hotkey_line(i16 choice);
void run_hotkey_screen();
