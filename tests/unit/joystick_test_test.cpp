/*
 * Runs joystick_test against a simulated game port and a key script queued beforehand, then checks
 * the screen, the stage number and the recorded ranges. Idle passes in the script let the loop
 * read the sticks and buttons; the keys move it between stages 0, 1 and 2. A test that stops
 * inside a stage relies on the exception thrown when the keys run out, which leaves the last
 * screen in place. Some then call read_joystick and show_buttons themselves to go on from there.
 * The last test takes the same path through cardsetup_main.
 */
#include "setup/joystick_test.h"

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

constexpr int red = 4;
constexpr int cyan = 3;

// The place of the first of the five characters that show a button's state, with the simulated
// button behind it.
struct button_cell {
    int row, col;
    sim::button button;
};
const button_cell a1{18, 42, sim::button_a1}, a2{19, 42, sim::button_a2}, b1{18, 66, sim::button_b1},
    b2{19, 66, sim::button_b2};

void test_messages() {
    // The common messages are loaded first, so that the texts set below replace theirs.
    screen_fixture::load_fixture_messages();
    set_message(42, "JOYSTICK");
    set_message(74, "Stick A");
    set_message(75, "Stick B");
    set_message(76, "Fire1");
    set_message(77, "Fire2");
    // The empty middle line leaves row 22 free for message 201.
    set_message(78, "Sweep-line-1\n\nSweep-line-2\n");
    set_message(80, "DOWN!");
    set_message(81, "up...");
    set_message(102, "Enter");
    set_message(103, "Centre-1\nCentre-2\nEnd        now\n");
    // The eight spaces hold the place of the key label: "Use" starts in column 18 and "next" in
    // column 29, which leaves columns 22 to 28 for " Enter ". The last line of message 103 is
    // spaced the same way.
    set_message(201, "Use        next");
}

// Joystick A centred, B absent, unless a test changes them.
void fresh() {
    // Call this before changing the machine or queuing keys, since it puts the sticks back to
    // their defaults.
    headless::reset();
    test_messages();
}

// Runs the test until the key script is used up, leaving the screen as the
// last pass left it.
void run_until_keys_run_out() {
    try {
        // The test returns by itself only after Enter in stage 2. A normal return here means that
        // the script went further than intended, and it is reported without stopping the calling
        // test.
        joystick_test();
    } catch (const headless::out_of_keys&) {
        return;
    }
    ADD_FAILURE() << "the test ended before the keys ran out";
}

void passes_then(int passes, const std::string& bytes) {
    // The idle passes come before the key because a pass that handles a key reads no port: without
    // them a stage would end with nothing recorded.
    headless::idle(passes);
    headless::keys(bytes);
}

bool shows_pressed(const button_cell& b) { return headless::text_at(b.row, b.col, 5) == "DOWN!"; }
bool shows_released(const button_cell& b) { return headless::text_at(b.row, b.col, 5) == "up..."; }

// A side of the screen hidden by blanks on cyan: the heading row and the
// three rows of numbers, labels and cells.
void expect_side_hidden(int first_col) {
    // Joystick A's side starts at column 25 and B's at column 49. The heading row is checked over
    // 20 columns and the lower rows over 22.
    for (int col = first_col; col < first_col + 20; ++col) EXPECT_EQ(headless::glyph_at(4, col), ' ') << col;
    for (int row = 17; row <= 19; ++row)
        for (int col = first_col; col < first_col + 22; ++col) {
            EXPECT_EQ(headless::glyph_at(row, col), ' ') << row << "," << col;
            EXPECT_EQ(headless::background_at(row, col), cyan) << row << "," << col;
        }
}

// All zeros means that nothing was recorded: a plotted reading is at least 1, so it cannot leave a
// minimum of 0.
bool recorded_range_is_zero(const recorded_range& r) {
    return r.min_x == 0 && r.max_x == 0 && r.min_y == 0 && r.max_y == 0;
}

}  // namespace

TEST(JoystickTest, StageZeroShowsJoystickAAndPlotsIt) {
    fresh();
    headless::idle(3);
    run_until_keys_run_out();
    EXPECT_EQ(state.test_stage, 0);
    expect_cells({
        {2, 37, "JOYSTICK", 0, 5},
        {3, 24, "\xc9", 0, cyan},
        {4, 29, "Stick A", red, cyan},
        {17, 29, " X =", red, cyan},
        {18, 26, "Fire1", red, cyan},
        {19, 26, "Fire2", red, cyan},
        {18, 42, "up...", 0, cyan},
        {19, 42, "up...", 0, cyan},
        {21, 18, "Sweep-line-1", 0, cyan},
        {22, 18, "Use", 0, cyan},
        {22, 29, "next", 0, cyan},
        {23, 18, "Sweep-line-2", 0, cyan},
        {22, 22, " Enter ", 0, 4},
        {23, 54, " R ", 0, 4},
        {10, 48, "A", red, cyan},
        {17, 34, " 40", 0, cyan},
        {17, 42, " 40", 0, cyan},
    });
    expect_side_hidden(49);
    // The default stick reads 40 on both axes, and that first reading is already the minimum.
    EXPECT_EQ(plots.range_a.min_x, 40);
}

TEST(JoystickTest, EnterThroughTheThreeStagesEndsTheTest) {
    fresh();
    // Escape, the arrows and a function key are ignored on the way.
    passes_then(2, "\x1b");
    // An extended key is a zero byte and then its code. The length is given because a plain
    // literal would end at the first zero.
    passes_then(2, std::string("\0H\0;", 4));
    passes_then(2, "\r");
    passes_then(2, "\x1b\r");
    passes_then(2, "\r");
    // Called directly, since returning is the result wanted here: running out of keys would throw
    // and fail the test.
    joystick_test();
    // Enter in stage 2 counts on to 3, which ends the loop.
    EXPECT_EQ(state.test_stage, 3);
    EXPECT_EQ(headless::keys_left(), 0u);
}

TEST(JoystickTest, StageOneShowsJoystickBFromItsFirstReading) {
    fresh();
    // The sticks stand far apart to show that B takes its own origin. Measured from A's 70, 70,
    // B's letter would go to column 25, row 5 instead of column 48, row 10.
    headless::machine().state.a = {sim::stick_mode::fixed, 70, 70};
    headless::machine().state.b = {sim::stick_mode::fixed, 20, 30};
    passes_then(2, "\r");
    headless::idle(2);
    run_until_keys_run_out();
    EXPECT_EQ(state.test_stage, 1);
    expect_side_hidden(25);
    expect_cells({
        {4, 53, "Stick B", 9, cyan},
        {17, 52, " X =", 9, cyan},
        {18, 50, "Fire1", 9, cyan},
        {18, 66, "up...", 0, cyan},
        {17, 57, " 20", 0, cyan},
        {17, 65, " 30", 0, cyan},
        {10, 48, "B", 9, cyan},
    });
    EXPECT_EQ(plots.range_a.max_x, 70) << "joystick A's range is kept";
    EXPECT_EQ(plots.range_b.max_x, 20);
}

TEST(JoystickTest, StageTwoShowsBothSidesAndTheCentringHelp) {
    fresh();
    passes_then(2, "\r");
    passes_then(2, "\r");
    headless::idle(2);
    run_until_keys_run_out();
    EXPECT_EQ(state.test_stage, 2);
    // The R label moves from column 54 to 57 in row 23, so its old place must be blank again, as
    // must the 20 columns from 54 in row 21.
    expect_cells({
        {4, 29, "Stick A", red, cyan},
        {4, 53, "Stick B", 9, cyan},
        {21, 18, "Centre-1", 0, cyan},
        {22, 18, "Centre-2", 0, cyan},
        {23, 18, "End", 0, cyan},
        {23, 29, "now", 0, cyan},
        {23, 22, " Enter ", 0, 4},
        {23, 57, " R ", 0, 4},
        {21, 54, std::string(20, ' '), 0, cyan},
        {23, 54, "   ", 0, cyan},
    });
    // Joystick A stood still in its range stage and B was absent: neither is
    // plotted and the numbers stay blank.
    EXPECT_EQ(headless::text_at(10, 45, 5).find('A'), std::string::npos);
    EXPECT_EQ(headless::text_at(17, 34, 3), "   ");
    EXPECT_EQ(headless::text_at(17, 57, 3), "   ");
}

TEST(JoystickTest, RestartKeysGoBackToStageZero) {
    struct row {
        const char* name;
        int enters;  // the stage the key arrives in
        std::string key;
    };
    // Insert arrives as 0 and 82, and 82 is also the letter R; Ctrl+Print Screen arrives as 0 and
    // 114, the letter r. Both therefore restart the test like the letters.
    const std::vector<row> rows = {
        {"R in stage 1", 1, "R"},
        {"r in stage 2", 2, "r"},
        {"R in stage 2", 2, "R"},
        {"Insert in stage 2", 2, std::string("\0R", 2)},
        {"Ctrl+Print Screen in stage 1", 1, std::string("\0r", 2)},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        fresh();
        // With B present, stage 1 records a range and an origin, so the zeros below come from the
        // restart and not from an empty run.
        headless::machine().state.b = {sim::stick_mode::fixed, 30, 30};
        for (int i = 0; i < r.enters; ++i) passes_then(2, "\r");
        passes_then(2, r.key);
        // No idle pass follows the restart key. One more would read joystick A again and put 40
        // into its range.
        run_until_keys_run_out();
        SCOPED_TRACE(r.name);
        EXPECT_EQ(state.test_stage, 0);
        EXPECT_TRUE(recorded_range_is_zero(plots.range_a));
        EXPECT_TRUE(recorded_range_is_zero(plots.range_b));
        EXPECT_EQ(plots.range_plot.origin_taken, 0);
        expect_side_hidden(49);
        EXPECT_EQ(headless::text_at(4, 29, 7), "Stick A");
        EXPECT_EQ(headless::text_at(21, 18, 12), "Sweep-line-1");
    }
}

TEST(JoystickTest, OtherExtendedKeysDoNothing) {
    fresh();
    // Up, Down, Left, Right, Delete and F10, each as a zero and its code, 12 bytes in all.
    passes_then(2, std::string("\0H\0P\0K\0M\0S\0D", 12));
    run_until_keys_run_out();
    EXPECT_EQ(state.test_stage, 0);
    EXPECT_EQ(headless::text_at(10, 48, 1), "A");
}

TEST(JoystickTest, OnlyTheStagesJoysticksButtonsAreShown) {
    struct row {
        int enters;
        std::vector<button_cell> live, hidden;
    };
    const std::vector<row> rows = {
        {0, {a1, a2}, {b1, b2}},
        {1, {b1, b2}, {a1, a2}},
        {2, {a1, a2, b1, b2}, {}},
    };
    // Joystick B is absent throughout, yet its buttons show in stages 1 and 2: the button cells do
    // not depend on a stick that answers.
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        fresh();
        // Straight to the stage, so that no button was seen down before it.
        for (int i = 0; i < r.enters; ++i) headless::keys("\r");
        headless::idle(1);
        // All four buttons are down, so a blank cell means that the stage hides that button, not
        // that it is up.
        for (int b = 0; b < 4; ++b) headless::machine().state.button_down[b] = true;
        run_until_keys_run_out();
        SCOPED_TRACE(testing::Message() << "stage " << r.enters);
        for (const auto& b : r.live) {
            EXPECT_TRUE(shows_pressed(b)) << b.row << "," << b.col;
            expect_cells({{b.row, b.col, "DOWN!", 15, 4}});
        }
        for (const auto& b : r.hidden) EXPECT_EQ(headless::text_at(b.row, b.col, 5), "     ");
    }
}

TEST(JoystickTest, ACellIsRedrawnOnlyWhenItsButtonChanges) {
    fresh();
    headless::machine().state.button_down[sim::button_a2] = true;
    headless::idle(1);
    run_until_keys_run_out();
    ASSERT_TRUE(shows_pressed(a2));
    ASSERT_TRUE(shows_released(a1));

    // A cell scribbled over stays scribbled while its button keeps its state.
    auto* cell = &platform::screen_cells()[(19 - 1) * 80 + (42 - 1)];
    cell->code = '#';
    // The loop has ended, so the test does by hand what a pass does for the buttons: a fresh
    // reading, then the cells whose state differs from the one last shown.
    read_joystick(joystick_buttons);
    show_buttons(joystick_a);
    EXPECT_EQ(headless::glyph_at(19, 42), '#');

    headless::machine().state.button_down[sim::button_a2] = false;
    read_joystick(joystick_buttons);
    show_buttons(joystick_a);
    EXPECT_TRUE(shows_released(a2));
    expect_cells({{19, 42, "up...", 0, cyan}});
}

TEST(JoystickTest, AButtonHeldIntoStageTwoKeepsTheReleasedLookUntilPressedAgain) {
    fresh();
    headless::machine().state.b = {sim::stick_mode::fixed, 30, 30};
    // One idle pass in stage 0, then two in stage 1, where B1 is seen down and recorded as shown.
    passes_then(1, "\r");
    passes_then(2, "\r");
    headless::idle(2);
    // B1 is down from the start: it shows pressed in stage 1 and is still
    // held when Enter starts stage 2.
    headless::machine().state.button_down[sim::button_b1] = true;
    run_until_keys_run_out();
    ASSERT_EQ(state.test_stage, 2);
    EXPECT_TRUE(shows_released(b1));
    // Entering stage 2 draws the released look but keeps the record of the button as pressed.
    // While B1 stays down nothing differs from that record, so its cell is not drawn again.
    EXPECT_EQ(test_screen.button_shown[2], 1);

    // The release brings the record back to up. Only then does the next press count as a change
    // and draw the pressed look.
    headless::machine().state.button_down[sim::button_b1] = false;
    read_joystick(joystick_buttons);
    show_buttons(both_joysticks);
    EXPECT_TRUE(shows_released(b1));
    headless::machine().state.button_down[sim::button_b1] = true;
    read_joystick(joystick_buttons);
    show_buttons(both_joysticks);
    EXPECT_TRUE(shows_pressed(b1));
}

TEST(JoystickTest, WithoutJoysticksTheScreenRunsAndPlotsNothing) {
    fresh();
    headless::machine().state.a.mode = sim::stick_mode::absent;
    // The buttons work without a stick: A1 must show pressed although no position is read.
    headless::machine().state.button_down[sim::button_a1] = true;
    headless::idle(3);
    run_until_keys_run_out();
    EXPECT_TRUE(shows_pressed(a1));
    EXPECT_TRUE(shows_released(a2));
    EXPECT_EQ(headless::text_at(10, 45, 5).find('A'), std::string::npos);
    EXPECT_EQ(headless::text_at(17, 34, 3), "   ");
    // A joystick that does not answer may not set the origin, or the first real reading would be
    // measured from it.
    EXPECT_EQ(plots.range_plot.origin_taken, 0);
}

// A stick is plotted only when both of its readings are at least 1: one
// axis that reads 0 (its one-shot over at once) plots nothing.
TEST(JoystickTest, AStickWithAnAxisReadingZeroIsNotPlotted) {
    struct row {
        int x, y;
    };
    // One row for each axis, as a zero on either one alone must keep the stick out.
    const std::vector<row> rows = {{0, 40}, {40, 0}};
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        fresh();
        headless::machine().state.a = {sim::stick_mode::fixed, static_cast<u16>(r.x), static_cast<u16>(r.y)};
        headless::idle(3);
        run_until_keys_run_out();
        EXPECT_EQ(plots.range_plot.origin_taken, 0);
        EXPECT_TRUE(recorded_range_is_zero(plots.range_a));
    }
}

TEST(JoystickTest, APassThatHandlesAKeyDoesNotReadThePort) {
    fresh();
    headless::keys("x");
    // Clears accesses made before the run, so that the log holds only those of joystick_test. The
    // one key is then handled in the only full pass, and 0x201 is the game port.
    headless::clear_port_log();
    run_until_keys_run_out();
    EXPECT_TRUE(headless::accesses_at(0x201).empty());
}

// The whole program: item 2 from the main menu, through the three stages and
// back to the main menu with item 2 still highlighted.
TEST(JoystickTest, ItemTwoFromTheMainMenu) {
    headless::reset();
    // The whole program loads its own messages, so they must exist as files here instead of being
    // set one by one.
    core_fixtures::write_message_files();
    headless::keys(
        "\x1b"
        "P\r");
    passes_then(2, "\r");
    passes_then(2, "\r");
    passes_then(2, "\r");
    try {
        // After the third Enter the main menu waits for a key that never comes, and the exception
        // ends the program there.
        cardsetup_main();
    } catch (const headless::out_of_keys&) {
    }
    EXPECT_EQ(state.test_stage, 3);
    EXPECT_EQ(state.menu_item, 2);
    EXPECT_EQ(headless::background_at(9, 6), 4) << "main menu, item 2 highlighted";
    // Row 2, column 37 holds message 42, the heading of the joystick screen; it must be gone once
    // the menu is back.
    EXPECT_NE(headless::text_at(2, 37, 7), "text 42");
}
