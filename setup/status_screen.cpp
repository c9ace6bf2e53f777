// Menu item 1: whether the card answers, and if it does, its speed level, the
// joysticks connected and the hot-key pair last confirmed. A card that does
// not answer clears card_present for the rest of the run.
#include "hardware/game_port.h"
#include "hardware/speed_register.h"
#include "platform/platform.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "screen/line_buffer.h"
#include "screen/message_lines.h"
#include "screen/shapes.h"
#include "setup/messages.h"
#include "setup/screen_steps.h"
#include "setup/screens.h"
#include "state/program_wide.h"

namespace {

constexpr u8 right_arrow_glyph = 26;

constexpr screen_step title_steps[] = {
    shape_step(black, cyan, 4, 20, draw_double_frame_55x17),
    shape_step(magenta, magenta, 4, 21, draw_bar_21),  // title band
    message_step(black, magenta, 4, 25, 41),           // title
};

// The labels of the card's state, then the heading of the values in yellow,
// which stays in force for the values.
constexpr screen_step card_label_steps[] = {
    message_step(dark_grey, cyan, 9, 23, 69),  message_step(dark_grey, cyan, 11, 23, 70),
    message_step(dark_grey, cyan, 13, 23, 71), message_step(dark_grey, cyan, 15, 23, 72),
    message_step(dark_grey, cyan, 17, 23, 73), message_step(dark_grey, cyan, 7, 32, 46),
    message_step(dark_grey, cyan, 7, 62, 47),  message_step(yellow, cyan, 9, 62, 48),
};

constexpr screen_step key_cap_steps[] = {
    message_step(black, cyan, 22, 19, 67),
    run_step(black, red, 22, 31, ' ', 5),
    message_step(black, red, 22, 32, 101),
};

// The message that tells which joysticks answer: a joystick counts as
// connected when its X reading is above 1.
int joystick_state_message() {
    bool a = joystick.joy_a_x > 1;
    bool b = joystick.joy_b_x > 1;
    if (a && b) return 87;
    if (a) return 51;
    if (b) return 84;
    return 82;
}

void show_card_state(i16 level_code) {
    draw_steps(card_label_steps);
    // Still yellow on cyan from the last label step.
    print_at(11, 62, "%d", level_code + 1);
    print_message(13, 62, 50);
    read_joystick(joystick_axes);
    print_message(15, 62, joystick_state_message());
    const i16 k = state.hotkey_saved;
    if (k < 1 || k > 10) return;
    if (k == 5 || k == 10) {
        print_at(18, 50, "%s%c", message(87 + k), right_arrow_glyph);
    } else {
        print_message(18, 50, 87 + k);
    }
}

void show_card_absent() {
    set_colours(red, cyan);
    print_message_lines(message(100), 9, 36, 10, 1, 1, 3);
}

}  // namespace

card_test_result find_card() {
    const card_test_result card = test_card();
    if (!card.answers) state.card_present = 0;
    return card;
}

void draw_status_screen() {
    draw_subscreen_backdrop();
    draw_steps(title_steps);
    card_test_result card = find_card();
    if (card.answers) {
        show_card_state(card.level_code);
    } else {
        show_card_absent();
    }
    draw_steps(key_cap_steps);
}

void run_status_screen() {
    draw_status_screen();
    while (read_key() != key_escape) {
    }
}
