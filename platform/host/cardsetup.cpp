// cardsetup on Linux: the setup program (setup/, on screen/ and hardware/)
// started by the host's start-up, on the terminal, the host's files and the
// ports that KX_HARDWARE chooses.
//
// Its options do without the screen what the screens do, through the
// program's own start-up, presence test and saves: --show prints the saved
// level and hot-key pair and the card as the status screen finds it;
// --level and --hotkey run the start-up's reading of the settings file and
// the status screen's presence test, then do what Enter on the speed or the
// hot-key screen does. As on the screens, a card that does not answer
// leaves both screens closed: nothing is set or saved then.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/start.h"
#include "setup/program.h"
#include "setup/screens.h"
#include "setup/settings.h"
#include "state/program_wide.h"

namespace {

// Outside any level or choice that the settings file can give.
constexpr i16 nothing_read = -32768;
constexpr i16 choices = 10;

// The hot-key screen numbers the pairs 1 to 9 and 0 (the tenth).
int shown_choice(i16 choice) { return choice % choices; }
i16 choice_of_shown(int number) { return static_cast<i16>(number == 0 ? choices : number); }

// Whether the settings file could not be read though it is there: said in
// one line on standard error.
bool settings_unreadable() {
    std::string why;
    if (!host::settings_there(why)) return false;
    std::fprintf(stderr, "cardsetup: %s cannot be read: %s\n", host::settings_file_shown().c_str(),
                 why.c_str());
    return true;
}

int show_settings() {
    state.speedset = nothing_read;
    state.hotkey_saved = nothing_read;
    if (!read_settings() && settings_unreadable()) return 1;
    if (state.speedset == nothing_read)
        std::printf("level none\n");
    else
        std::printf("level %d\n", state.speedset);
    if (state.hotkey_saved == nothing_read)
        std::printf("hotkey none\n");
    else
        std::printf("hotkey %d\n", shown_choice(state.hotkey_saved));
    const card_test_result card = find_card();
    if (card.answers)
        std::printf("card %d\n", card.level_code + 1);
    else
        std::printf("card absent\n");
    return 0;
}

// Start-up as far as the main menu, which opens the speed and hot-key
// screens only for a card that answered the status screen's test.
bool card_ready(const char* screen) {
    take_settings();
    if (find_card().answers) return true;
    std::fprintf(stderr,
                 "cardsetup: the card does not answer (port 0x200), so the %s screen does not open; nothing "
                 "was set or saved\n",
                 screen);
    return false;
}

int cardsetup_run() {
    const host::chosen_option& option = host::chosen();
    if (!option.given) return cardsetup_main();
    const std::string name = option.given->name;
    if (name == "--show") return show_settings();
    if (name == "--level") {
        if (!card_ready("speed")) return 1;
        state.speed_edit = static_cast<i16>(option.value);
        confirm_speed_level();
        return 0;
    }
    // --hotkey
    if (!card_ready("hot-key")) return 1;
    state.hotkey_choice = choice_of_shown(option.value);
    write_settings();
    state.hotkey_saved = state.hotkey_choice;
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return host::run(argc, argv, host::cardsetup_program, cardsetup_run); }
