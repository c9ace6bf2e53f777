// The settings file C:\KX_DATA, 4 bytes: the level character (48 + level),
// the modifier byte of the hot-key pair (12 Ctrl+Alt for choices 1 to 5, 10
// Alt+left Shift for choices 6 to 10) and the pair's two key codes.
#include "setup/settings.h"

#include "platform/platform.h"
#include "state/program_wide.h"

namespace {

constexpr u8 modifier_ctrl_alt = 12;
constexpr u8 modifier_alt_shift = 10;
constexpr int choices = 10;
constexpr int choices_per_group = 5;

struct key_pair {
    u8 first;
    u8 second;
};

// The key codes of the ten hot-key choices; choice k is row k - 1. Choice k
// and choice k + 5 share their codes and differ only in the modifier byte.
constexpr key_pair choice_keys[choices] = {
    {78, 74}, {152, 160}, {153, 161}, {151, 159}, {155, 157},
    {78, 74}, {152, 160}, {153, 161}, {151, 159}, {155, 157},
};

// Which of the choices 1 to 5 a first key code names, 0 for none.
i16 choice_in_group(int first_code) {
    for (int k = 1; k <= choices_per_group; ++k)
        if (choice_keys[k - 1].first == first_code) return static_cast<i16>(k);
    return 0;
}

}  // namespace

void write_settings() {
    u8 bytes[4];
    int count = 0;
    bytes[count++] = level_byte_of(state.speedset);
    bytes[count++] = state.hotkey_choice > choices_per_group ? modifier_alt_shift : modifier_ctrl_alt;
    if (state.hotkey_choice >= 1 && state.hotkey_choice <= choices) {
        bytes[count++] = choice_keys[state.hotkey_choice - 1].first;
        bytes[count++] = choice_keys[state.hotkey_choice - 1].second;
    }
    // A file that cannot be written leaves the old one in place; nothing is
    // reported.
    int file = platform::file_open(settings_path, platform::file_mode::write_binary);
    if (file == platform::no_file) return;
    bool written = true;
    for (int i = 0; i < count && written; ++i) written = platform::file_put(file, bytes[i]);
    platform::file_close(file);
}

bool read_settings() {
    int file = platform::file_open(settings_path, platform::file_mode::read_binary);
    if (file == platform::no_file) return false;
    i16 level;
    if (level_of_byte(platform::file_get(file), level)) {
        // No range check here: start-up corrects a level the card cannot hold.
        state.speed_edit = level;
        state.speedset = level;
        i16 base = platform::file_get(file) == modifier_alt_shift ? choices_per_group : 0;
        i16 choice = static_cast<i16>(base + choice_in_group(platform::file_get(file)));
        // A file that ends before byte 2, or whose byte 2 is none of the five
        // first key codes, leaves the bare group base: 5 is itself a choice
        // and is kept; 0 is none, and becomes choice 1, the initial one. So
        // the choice read always lies in 1 to 10.
        if (choice == 0) choice = 1;
        state.hotkey_choice = choice;
        state.hotkey_saved = choice;
    }
    platform::file_close(file);
    return true;
}
