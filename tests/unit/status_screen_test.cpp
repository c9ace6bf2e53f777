/*
 * Draws the adapter status screen on a simulated machine and reads the text cells back to check
 * their place, wording and colours. Most tests call fresh(), change one part of the simulated
 * hardware or of the program's own state, draw, and compare. The tests of the key loop queue their
 * keys beforehand; a loop that should go on waiting is ended by the exception thrown once the
 * queue is empty. The last two tests run cardsetup_main() as a whole, with message files instead
 * of texts set one by one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/game_port.h"
#include "setup/program.h"
#include "setup/screens.h"
#include "state/program_wide.h"
#include "tests/unit/core_fixtures.h"
#include "tests/unit/screen_fixture.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

using screen_fixture::cells;
using screen_fixture::expect_cells;
using screen_fixture::set_message;

constexpr std::uint8_t right_arrow = 26;

// Short texts that tell every element of the screen apart.
void status_messages() {
    screen_fixture::load_fixture_messages();
    set_message(41, "STATUS");
    set_message(46, "Item");
    set_message(47, "Value");
    set_message(48, "Found");
    set_message(50, "Ports");
    set_message(51, "A only");
    set_message(67, "Leave with");
    // The labels land on every second row from row 9: message 71, for instance, is the third one
    // and is expected on row 13.
    for (int n = 69; n <= 73; ++n) set_message(n, "Label" + std::to_string(n));
    set_message(82, "Neither");
    set_message(84, "B only");
    set_message(87, "Both");
    // Hot-key pair k is message 87 + k, so pair 3 is message 90. Counting starts at 1 because 87
    // itself is the joystick text "Both".
    for (int k = 1; k <= 10; ++k) set_message(87 + k, "Pair" + std::to_string(k));
    // The fourth line is there to be left out: the card-absent test expects the first three on
    // rows 9, 11 and 12 and checks that row 13 stays without it.
    set_message(100, "No card\nCheck it\nPlug it\nFourth line\n");
    set_message(101, "Esc");
}

// Call this before setting a level, a stick or a hot key, because it starts with a reset.
void fresh(bool card_present = true) {
    headless::reset();
    status_messages();
    // This flag says whether the simulated card answers. The program's own state.card_present is a
    // separate record of what it found, and the tests check the two independently.
    headless::machine().state.card_present = card_present;
}

// For an f that must not return by itself. Running out of queued keys is the expected end; a
// normal return is recorded as a failure, but the calling test carries on.
void run_until_keys_run_out(void (*f)()) {
    try {
        f();
    } catch (const headless::out_of_keys&) {
        return;
    }
    ADD_FAILURE() << "returned before the keys ran out";
}

}  // namespace

TEST(StatusScreen, CardAnsweringShowsItsState) {
    fresh();
    headless::machine().state.set_level(5);
    state.hotkey_saved = 3;
    draw_status_screen();
    // Each entry is row, column, text and two colour numbers. The level 5 set above appears on row
    // 11 and hot key 3 as "Pair3" on row 18, while message 101, "Esc", is drawn with a blank on
    // either side.
    expect_cells({
        {4, 21, screen_fixture::glyphs(219, 4), 5, 5},  // the title band up to the title
        {4, 25, "STATUS", 0, 5},
        {4, 20, "\xc9", 0, 3},  // the frame's corner, left of the band
        {9, 23, "Label69", 8, 3},
        {11, 23, "Label70", 8, 3},
        {13, 23, "Label71", 8, 3},
        {15, 23, "Label72", 8, 3},
        {17, 23, "Label73", 8, 3},
        {7, 32, "Item", 8, 3},
        {7, 62, "Value", 8, 3},
        {9, 62, "Found", 14, 3},
        {11, 62, "5", 14, 3},
        {13, 62, "Ports", 14, 3},
        {15, 62, "A only", 14, 3},
        {18, 50, "Pair3", 14, 3},
        {22, 19, "Leave with", 0, 3},
        {22, 31, " Esc ", 0, 4},
    });
    EXPECT_EQ(state.card_present, 1);
    EXPECT_EQ(headless::machine().state.level(), 5) << "the presence test writes the level back";
}

// The four combinations of two sticks select messages 87, 51, 84 and 82. The fifth row separates
// the axes: with X at 1 and Y at 40 the stick still counts as missing, so Y alone must not decide.
TEST(StatusScreen, JoystickStateUsesTheXReadingAboveOne) {
    struct row {
        sim::stick a, b;
        std::string shown;
    };
    const sim::stick absent{sim::stick_mode::absent, 0, 0};
    const std::vector<row> rows = {
        {{sim::stick_mode::fixed, 40, 40}, {sim::stick_mode::fixed, 40, 40}, "Both"},
        {{sim::stick_mode::fixed, 40, 40}, absent, "A only"},
        {absent, {sim::stick_mode::fixed, 40, 40}, "B only"},
        {absent, absent, "Neither"},
        // X reads 1 (its one-shot ends at once) while Y answers: not connected.
        {{sim::stick_mode::fixed, 1, 40}, absent, "Neither"},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        fresh();
        headless::machine().state.a = r.a;
        headless::machine().state.b = r.b;
        draw_status_screen();
        EXPECT_EQ(headless::text_at(15, 62, static_cast<int>(r.shown.size())), r.shown);
    }
    // These readings are left from the table's last row, with X set to 1 and Y to 40, so that row
    // has to stay last. The lower bound for Y allows a count one short.
    EXPECT_LE(joystick.joy_a_x, 1);
    EXPECT_GE(joystick.joy_a_y, 39);
}

TEST(StatusScreen, LevelTakesOneOrTwoColumns) {
    struct row {
        int level;
        std::string shown;  // columns 62 and 63
    };
    // 9 and 10 stand on either side of the step from one digit to two.
    const std::vector<row> rows = {{1, "1"}, {9, "9"}, {10, "10"}, {16, "16"}};
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        fresh();
        headless::machine().state.set_level(r.level);
        draw_status_screen();
        EXPECT_EQ(headless::text_at(11, 62, static_cast<int>(r.shown.size())), r.shown);
        // Only as many cells as the expected text has are compared, so "1" would also match the
        // start of "10". The look at column 63 tells them apart.
        if (r.shown.size() == 1) {
            EXPECT_NE(headless::glyph_at(11, 63), '0');
        }
    }
}

TEST(StatusScreen, HotKeyPairsFiveAndTenEndInAnArrow) {
    for (int k = 1; k <= 10; ++k) {
        fresh();
        state.hotkey_saved = static_cast<i16>(k);
        draw_status_screen();
        std::string text = "Pair" + std::to_string(k);
        // The arrow has to follow the text directly, so its column depends on the length: "Pair5"
        // puts it in column 55, "Pair10" in column 56.
        int after = 50 + static_cast<int>(text.size());
        EXPECT_EQ(headless::text_at(18, 50, static_cast<int>(text.size())), text);
        if (k == 5 || k == 10) {
            EXPECT_EQ(headless::glyph_at(18, after), right_arrow) << k;
        } else {
            EXPECT_NE(headless::glyph_at(18, after), right_arrow) << k;
        }
    }
}

TEST(StatusScreen, CardAbsentShowsTheMessageAndClearsCardPresent) {
    fresh(false);
    // Emptied just before drawing, so that the joystick port check below sees only what this draw
    // did.
    headless::clear_port_log();
    draw_status_screen();
    expect_cells({
        {9, 36, "No card", 4, 3},
        {11, 36, "Check it", 4, 3},
        {12, 36, "Plug it", 4, 3},
        {22, 19, "Leave with", 0, 3},
    });
    EXPECT_NE(headless::text_at(13, 36, 4), "Four");
    EXPECT_NE(headless::text_at(9, 23, 7), "Label69");
    EXPECT_NE(headless::text_at(15, 62, 6), "A only");
    EXPECT_TRUE(headless::accesses_at(0x201).empty()) << "no joystick read without a card";
    EXPECT_EQ(state.card_present, 0);

    // A card that answers again is shown, but card_present stays 0.
    headless::machine().state.card_present = true;
    // There is deliberately no fresh() before this second draw: the program's state must carry
    // over from the first one.
    draw_status_screen();
    EXPECT_EQ(headless::text_at(9, 23, 7), "Label69");
    EXPECT_EQ(state.card_present, 0);
}

TEST(StatusScreen, OnlyEscapeLeaves) {
    fresh();
    draw_status_screen();
    auto drawn = screen_fixture::take_snapshot();

    // The second run starts from a reset as well, so the snapshots can differ only through what
    // the key loop does.
    headless::reset();
    status_messages();
    // The length is passed because the text contains zero bytes, and a plain literal would end at
    // the first. Two zeros with their letters, Enter, a space and x make 7.
    headless::keys(std::string("\0H\0P\r x", 7));
    run_until_keys_run_out(run_status_screen);
    EXPECT_EQ(screen_fixture::take_snapshot(), drawn);

    headless::reset();
    status_messages();
    headless::keys("\r\x1b");
    run_status_screen();  // returns on Escape; the main loop redraws the menu
    // An empty queue shows that Enter did not end the loop: had it done so, Escape would still be
    // waiting.
    EXPECT_EQ(headless::keys_left(), 0u);
}

// Whole runs of cardsetup with every message file "text N".
TEST(StatusScreen, StartUpShowsTheStatusScreenByItself) {
    headless::reset();
    core_fixtures::write_message_files();
    // No key is queued, so the run stops at the first wait for one and the screen holds what was
    // drawn before any input.
    run_until_keys_run_out([] { cardsetup_main(); });
    EXPECT_EQ(headless::text_at(4, 25, 7), "text 41");
    EXPECT_EQ(headless::text_at(9, 23, 7), "text 69");
}

TEST(StatusScreen, WithoutACardOnlyItemOneStillOpens) {
    headless::reset();
    core_fixtures::write_message_files();
    headless::machine().state.card_present = false;
    // Escape leaves the status screen of start-up; Enter on items 2, 3 and 4
    // does nothing; Down wraps to item 1, whose Enter opens the status screen
    // again, which then waits for its Escape.
    headless::keys(
        "\x1b"
        "P\r"
        "P\r"
        "P\r"
        "P\r");
    run_until_keys_run_out([] { cardsetup_main(); });
    EXPECT_EQ(state.card_present, 0);
    EXPECT_EQ(state.menu_item, 1);
    EXPECT_EQ(headless::text_at(9, 36, 8), "text 100");
    // A presence test makes four accesses to this port. One runs at start-up and one when item 1
    // opens the screen again; a level write would raise the count above 8.
    EXPECT_EQ(headless::accesses_at(0x200).size(), 2 * 4u) << "two presence tests and no level written";
    EXPECT_TRUE(headless::accesses_at(0x201).empty()) << "no joystick test ran";
    EXPECT_FALSE(headless::file_exists(core_fixtures::settings_file())) << "no speed or hot-key screen ran";
}
