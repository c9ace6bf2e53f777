// cardsetup: start-up, the main menu loop and the exit sequence.
#include "setup/program.h"

#include "hardware/speed_register.h"
#include "platform/platform.h"
#include "screen/console.h"
#include "screen/keyboard.h"
#include "setup/messages.h"
#include "setup/screens.h"
#include "setup/settings.h"
#include "state/program_wide.h"

namespace {

constexpr i16 menu_items = 4;
constexpr i16 status_item = 1;

constexpr const char* flag_path = "c:\\T_HOT.DAT";
constexpr int flag_run_kxhot = '1';
// Code page 437: 0x85 is "a" grave, 0x82 is "e" acute.
constexpr const char* closing_message = "Vous pouvez \x85 pr\x82sent d\x82marrcr votre micro-ordinateur.";

// A settings file that could be opened is made to agree with the card: when
// the card holds another level, that level is adopted and saved. A card that
// is missing or does not answer reads like one at level 1 (all ones), and an
// odd bus may read as any level, so a reading that would change the file is
// first confirmed by the presence test, which puts the register back as it
// was; with no answer the file keeps its level.
void adopt_card_level() {
    i16 card_level = static_cast<i16>(getport() + 1);
    if (card_level == state.speed_edit) return;
    card_test_result card = test_card();
    if (!card.answers) return;
    card_level = static_cast<i16>(card.level_code + 1);
    if (card_level == state.speed_edit) return;
    state.speed_edit = card_level;
    state.speedset = card_level;
    write_settings();
}

void start_up() {
    platform::run_command("hotoff");
    load_messages();
    take_settings();
    register_fonts("HELVB.FON");
    display_cursor(0);
    set_video_mode(3);
    clear_screen();
    set_text_window(1, 1, 25, 80);
    draw_main_screen();
    state.menu_item = 1;
    highlight_item(1);
}

// Runs the screen of an item until its own keys end it. The speed and hot-key
// screens redraw the main screen themselves when they end.
void open_item(i16 item) {
    switch (item) {
        case 1:
            run_status_screen();
            back_to_main_screen();
            break;
        case 2:
            joystick_test();
            back_to_main_screen();
            break;
        case 3:
            run_speed_screen();
            break;
        case 4:
            run_hotkey_screen();
            break;
        default:
            break;
    }
}

void move_highlight(i16 step) {
    unhighlight_item(state.menu_item);
    i16 item = static_cast<i16>(state.menu_item + step);
    if (item < 1) item = menu_items;
    if (item > menu_items) item = 1;
    state.menu_item = item;
    highlight_item(state.menu_item);
}

void main_loop() {
    bool running = true;
    bool first_pass_done = false;
    while (running) {
        u8 key;
        if (!first_pass_done) {
            // The first pass acts as Enter on item 1, so the status screen
            // opens by itself and settles card_present before anything else.
            key = key_enter;
            first_pass_done = true;
        } else {
            key = read_key();
        }
        // An extended key is matched by its scan code, like the character
        // with the same code ("H" is Up, "P" is Down).
        if (key == key_extended) key = read_key();
        switch (key) {
            case key_up:
                move_highlight(-1);
                break;
            case key_down:
                move_highlight(1);
                break;
            case key_enter:
                if (state.card_present == 1 || state.menu_item == status_item) open_item(state.menu_item);
                break;
            case key_escape:
                running = false;
                break;
            default:
                break;
        }
    }
}

// Puts the console back, then runs kxhot and says goodbye when the flag file
// begins with "1". The flag file is only ever read.
void exit_sequence() {
    restore_console();
    int flag = platform::file_open(flag_path, platform::file_mode::read_binary);
    if (flag == platform::no_file) return;
    if (platform::file_get(flag) == flag_run_kxhot) {
        platform::run_command("kxhot");
        platform::stdout_write("\n");
        platform::stdout_write(closing_message);
        platform::stdout_write("\n");
    }
    platform::file_close(flag);
}

}  // namespace

void take_settings() {
    if (read_settings()) adopt_card_level();
}

void restore_console() {
    display_cursor(1);
    set_video_mode(-1);
}

int cardsetup_main() {
    start_up();
    main_loop();
    exit_sequence();
    return 0;
}
