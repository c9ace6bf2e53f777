#include <gtest/gtest.h>

#include <optional>

#include "setup/program.h"
#include "state/program_wide.h"
#include "tests/unit/core_fixtures.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

using core_fixtures::flag_file;
using core_fixtures::inode_of;
using core_fixtures::settings_file;
using core_fixtures::write_message_files;

constexpr std::uint16_t card_port = 0x200;
// The status screen's presence test: read, write code 1, read, write back.
constexpr std::size_t presence_test_accesses = 4;

// The main menu: item n's row is 4n + 1, red when highlighted.
constexpr int red = 4;
int item_row(int item) { return 4 * item + 1; }
// The column where each item's label (msg41 to msg44) begins.
constexpr int label_column[5] = {0, 14, 8, 11, 8};

// True when the main menu shows all four labels.
bool main_menu_shown() {
    for (int item = 1; item <= 4; ++item)
        if (headless::text_at(item_row(item), label_column[item], 7) != "text " + std::to_string(40 + item))
            return false;
    return true;
}

const std::string escape = "\x1b";
const std::string closing = "\nVous pouvez \x85 pr\x82sent d\x82marrcr votre micro-ordinateur.\n";

// A machine with every message file in place and no settings file.
void fresh_machine() {
    headless::reset();
    write_message_files();
}

// Runs cardsetup on the keys given after the status screen's Escape, which
// the opening of the status screen at start-up takes.
void run_with_menu_keys(const std::string& menu_keys) {
    headless::keys(escape + menu_keys);
    cardsetup_main();
}

TEST(MainLoop, StartUpRunsHotoffAndOpensTheStatusScreenOnItsOwn) {
    fresh_machine();
    run_with_menu_keys(escape);
    ASSERT_FALSE(headless::commands().empty());
    EXPECT_EQ(headless::commands().front(), "hotoff");
    EXPECT_EQ(headless::accesses_at(card_port).size(), presence_test_accesses)
        << "the status screen ran its presence test once, without a key";
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_EQ(state.menu_item, 1);
    EXPECT_EQ(headless::stdout_text(), "");
}

TEST(MainLoop, EscapeOnTheStartUpStatusScreenShowsTheMenuWithItemOneHighlighted) {
    fresh_machine();
    headless::keys(escape);
    EXPECT_THROW(cardsetup_main(), headless::out_of_keys);  // waiting on the main menu
    EXPECT_EQ(headless::text_at(5, 14, 7), "text 41");
    EXPECT_EQ(headless::background_at(5, 6), 4);
    EXPECT_EQ(headless::background_at(9, 8), 7);  // item 2's label, not highlighted
    EXPECT_EQ(headless::video_mode(), 3);
}

TEST(MainLoop, UpAndDownMoveTheHighlightWithWrap) {
    struct row {
        const char* name;
        std::string keys;
        int item;
    };
    const row rows[] = {
        {"Up from 1 gives 4", std::string("\0\x48", 2), 4},
        {"Down from 1 gives 2", std::string("\0\x50", 2), 2},
        {"Down from 4 gives 1", std::string("\0\x48\0\x50", 4), 1},
        {"H is Up", "H", 4},
        {"P is Down", "P", 2},
        {"four Downs come round", "PPPP", 1},
        {"Up twice", "HH", 3},
        {"other keys are ignored", std::string("x\r\0\x3b", 4), 1},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        fresh_machine();
        // Item 1 opens on Enter; its Escape is in the "other keys" row.
        std::string keys = r.keys;
        if (keys.find('\r') != std::string::npos) keys.insert(keys.find('\r') + 1, escape);
        run_with_menu_keys(keys + escape);
        EXPECT_EQ(state.menu_item, r.item) << r.name;
        EXPECT_EQ(headless::keys_left(), 0u) << r.name;
        // Only the highlighted item's row is red; moving away puts the old
        // row back in its normal look.
        for (int item = 1; item <= 4; ++item) {
            EXPECT_EQ(headless::background_at(item_row(item), 6) == red, item == r.item)
                << r.name << ", item " << item << "\n"
                << headless::screen_dump();
        }
    }
}

TEST(MainLoop, EnterOpensTheHighlightedItemAndTheMenuComesBack) {
    // Each screen shows itself through the ports it uses: the joystick test
    // reads the game port (timing its axes by the timer), the speed screen's
    // probe latches the timer, the hot-key screen touches neither.
    struct row {
        const char* name;
        std::string to_item;      // the keys to the item and its Enter
        std::string ending_keys;  // the keys that end its screen
        int item;
        bool game_port;
        bool timer;
    };
    const row rows[] = {
        {"item 2, the joystick test, ends after its three stages", "P\r", "\r\r\r", 2, true, true},
        {"item 3, the speed screen, ends on Escape", "PP\r", escape, 3, false, true},
        {"item 4, the hot-key screen, ends on Escape", "H\r", escape, 4, false, false},
    };
    // The status screen at start-up uses those ports too: count beyond it.
    fresh_machine();
    run_with_menu_keys(escape);
    const std::size_t status_game_port = headless::accesses_at(0x201).size();
    const std::size_t status_timer = headless::accesses_at(0x43).size();
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        fresh_machine();
        // A few polls without a key let the joystick test read the port.
        headless::keys(escape + r.to_item);
        headless::idle(3);
        headless::keys(r.ending_keys + escape);
        cardsetup_main();
        EXPECT_EQ(headless::keys_left(), 0u) << r.name;
        EXPECT_EQ(state.menu_item, r.item) << r.name;
        EXPECT_EQ(headless::accesses_at(0x201).size() > status_game_port, r.game_port) << r.name;
        EXPECT_EQ(headless::accesses_at(0x43).size() > status_timer, r.timer) << r.name;
        EXPECT_TRUE(main_menu_shown() && headless::background_at(item_row(r.item), 6) == red)
            << r.name << ": the main screen is drawn again with the item highlighted\n"
            << headless::screen_dump();
    }
}

TEST(MainLoop, WithoutACardOnlyItemOneOpens) {
    fresh_machine();
    headless::machine().state.card_present = false;
    // Enter on items 2, 3 and 4 does nothing; Down back to item 1 and Enter
    // opens the status screen again, which takes the next Escape.
    run_with_menu_keys("P\rP\rP\rP\r" + escape + escape);
    EXPECT_EQ(state.card_present, 0);
    EXPECT_EQ(state.menu_item, 1);
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_EQ(headless::accesses_at(card_port).size(), 2 * presence_test_accesses);
    // Nothing but the status screen ran: twice its own use of the game port
    // and the timer, and no more.
    std::size_t game_port = headless::accesses_at(0x201).size();
    std::size_t timer = headless::accesses_at(0x43).size();
    fresh_machine();
    headless::machine().state.card_present = false;
    run_with_menu_keys("\r" + escape + escape);
    EXPECT_EQ(game_port, headless::accesses_at(0x201).size()) << "the joystick test did not run";
    EXPECT_EQ(timer, headless::accesses_at(0x43).size()) << "the speed probe did not run";
}

TEST(MainLoop, ExitRunsKxhotWhenTheFlagFileBeginsWithOne) {
    struct row {
        const char* name;
        std::optional<std::string> flag;  // nothing: no flag file
        bool kxhot;
    };
    const row rows[] = {
        {"1 and more", std::string("1 and more"), true},
        {"just 1", std::string("1"), true},
        {"0", std::string("0"), false},
        {"another byte", std::string("x1"), false},
        {"empty", std::string(""), false},
        {"no flag file", std::nullopt, false},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        fresh_machine();
        if (r.flag) headless::write_file(flag_file(), *r.flag);
        run_with_menu_keys(escape);
        std::vector<std::string> expected_commands = {"hotoff"};
        if (r.kxhot) expected_commands.push_back("kxhot");
        EXPECT_EQ(headless::commands(), expected_commands) << r.name;
        EXPECT_EQ(headless::stdout_text(), r.kxhot ? closing : "") << r.name;
        EXPECT_TRUE(headless::cursor_shown()) << r.name;
        EXPECT_EQ(headless::video_mode(), -1) << r.name;
        if (r.flag) {
            EXPECT_EQ(headless::read_file(flag_file()), *r.flag) << r.name << ": never written";
        } else {
            EXPECT_FALSE(headless::file_exists(flag_file())) << r.name;
        }
    }
}

TEST(MainLoop, StartUpAdoptsTheCardsLevel) {
    struct row {
        const char* name;
        int card_level;                    // 0: no card
        std::optional<std::string> file;   // nothing: no settings file
        std::optional<std::string> after;  // nothing: the file stays as it was
        int speedset;
        int choice;
    };
    const row rows[] = {
        {"card 3, file 5: rewritten with the card's level and the file's pair", 3,
         std::string("5\x0a\x99\xa1"), std::string("3\x0a\x99\xa1"), 3, 8},
        // The stray byte 3 would be put right by a rewrite.
        {"same level: untouched", 3, std::string("3\x0c\x99\x00", 4), std::nullopt, 3, 3},
        {"empty file counts as level 1 and is rewritten", 7, std::string(""), std::string("7\x0c\x4e\x4a"), 7,
         1},
        {"empty file, card at level 1: untouched", 1, std::string(""), std::nullopt, 1, 1},
        {"level 0 is put right by the card", 16, std::string("0\x0c\x4e\x4a"), std::string("@\x0c\x4e\x4a"),
         16, 1},
        {"card at level 1, file 5: the card answers, so level 1 is adopted", 1, std::string("5\x0c\x4e\x4a"),
         std::string("1\x0c\x4e\x4a"), 1, 1},
        // A missing card reads like level 1: the saved level must survive.
        {"no card, file 5: the file keeps its level", 0, std::string("5\x0a\x99\xa1"), std::nullopt, 5, 8},
        {"no card, file 0: not put right either", 0, std::string("0\x0c\x4e\x4a"), std::nullopt, 0, 1},
        {"no card, empty file: untouched", 0, std::string(""), std::nullopt, 1, 1},
        {"no file: the card is not read", 5, std::nullopt, std::nullopt, 1, 1},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        fresh_machine();
        if (r.card_level == 0) {
            headless::machine().state.card_present = false;
        } else {
            headless::machine().state.set_level(r.card_level);
        }
        const int register_before = headless::machine().state.register_bits;
        if (r.file) headless::write_file(settings_file(), *r.file);
        ino_t before = r.file ? inode_of(settings_file()) : 0;
        run_with_menu_keys(escape);
        EXPECT_EQ(state.speedset, r.speedset) << r.name;
        EXPECT_EQ(state.speed_edit, r.speedset) << r.name;
        EXPECT_EQ(state.hotkey_choice, r.choice) << r.name;
        EXPECT_EQ(state.hotkey_saved, r.choice) << r.name;
        if (!r.file) {
            EXPECT_FALSE(headless::file_exists(settings_file())) << r.name;
        } else if (r.after) {
            EXPECT_EQ(headless::read_file(settings_file()), *r.after) << r.name;
        } else {
            EXPECT_EQ(headless::read_file(settings_file()), *r.file) << r.name;
            EXPECT_EQ(inode_of(settings_file()), before) << r.name << ": not rewritten";
        }
        // Start-up reads the card once when the file opened; a reading that
        // differs from the file's level is confirmed by a presence test
        // first. The presence test of the status screen follows.
        auto accesses = headless::accesses_at(card_port);
        const int file_level = r.file && !r.file->empty() ? (*r.file)[0] - 48 : 1;
        const int read_level = r.card_level == 0 ? 1 : r.card_level;
        std::size_t start_up = !r.file ? 0 : read_level == file_level ? 1 : 1 + presence_test_accesses;
        EXPECT_EQ(accesses.size(), start_up + presence_test_accesses) << r.name;
        if (r.file && !accesses.empty()) {
            EXPECT_FALSE(accesses[0].write) << r.name;
        }
        EXPECT_EQ(headless::machine().state.register_bits, register_before)
            << r.name << ": start-up leaves the card's level as it was";
    }
}

}  // namespace
