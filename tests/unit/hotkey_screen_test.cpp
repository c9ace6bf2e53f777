#include <gtest/gtest.h>

#include "screen/console.h"
#include "setup/program.h"
#include "setup/screens.h"
#include "state/program_wide.h"
#include "tests/unit/screen_fixture.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

using namespace screen_fixture;

namespace {

class HotkeyScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        load_fixture_messages();
    }
};

int row_of(int choice) { return choice <= 5 ? 6 + choice : 8 + choice; }

std::string choice_text(int choice) {
    std::string text = "Choice " + std::to_string(choice);
    if (choice % 5 == 0) text += '\x1a';
    return text;
}

// A whole choice line: the bar from column 28 to 73 with the text from 29.
void expect_line(int choice, int fg, int bg) {
    SCOPED_TRACE("choice " + std::to_string(choice) + " in " + std::to_string(fg) + " on " +
                 std::to_string(bg));
    int row = row_of(choice);
    std::string text = choice_text(choice);
    int after = 29 + static_cast<int>(text.size());
    expect_cells({
        {row, 28, " ", fg, bg},
        {row, 29, text, fg, bg},
        {row, after, glyphs(' ', 74 - after), fg, bg},
        {row, 74, "\xBA", 0, 3},  // the frame beyond the bar is untouched
    });
}

struct look {
    int fg;
    int bg;
};
constexpr look normal_look{10, 3};
constexpr look highlight_look{14, 7};

}  // namespace

TEST_F(HotkeyScreen, LinesInBothLooks) {
    for (int choice : {1, 5, 6, 10}) {
        for (look l : {normal_look, highlight_look}) {
            draw_hotkey_screen();
            set_text_colour(static_cast<i16>(l.fg));
            set_background_colour(l.bg);
            draw_hotkey_line(static_cast<i16>(choice));
            expect_line(choice, l.fg, l.bg);
        }
    }
}

TEST_F(HotkeyScreen, TextsArePrintedAsTheyStand) {
    set_message(57, "50% %d %s %n");
    set_message(61, "%s");
    draw_hotkey_screen();
    expect_cells({{7, 29, "50% %d %s %n", 10, 3}, {11, 29, "%s\x1a", 10, 3}});
    set_text_colour(14);
    set_background_colour(7);
    draw_hotkey_line(1);
    expect_cells({{7, 29, "50% %d %s %n ", 14, 7}});
}

TEST_F(HotkeyScreen, ChoicesOutsideTheListDrawNothing) {
    draw_hotkey_screen();
    snapshot before = take_snapshot();
    for (i16 choice : {0, 11, -1}) draw_hotkey_line(choice);
    EXPECT_EQ(differences(before, take_snapshot()), std::vector<std::string>{});
}

TEST_F(HotkeyScreen, StaticLayout) {
    state.hotkey_saved = state.hotkey_choice = 3;
    draw_hotkey_screen();
    expect_cells({
        {4, 20, "\xC9", 0, 3},                                 // double frame
        {4, 21, glyphs(219, 4), 5, 5},                         // title band, to column 41
        {4, 25, "HOTKEYS", 0, 5},                              //
        {4, 32, glyphs(219, 10), 5, 5},                        //
        {4, 42, "\xCD", 0, 3},                                 //
        {5, 32, "  Subtitle", 4, 3},                           // 31 blanks from column 32
        {5, 42, glyphs(' ', 21), 4, 3},                        //
        {6, 22, std::string("\xDE") + glyphs(219, 51), 3, 3},  // list block
        {12, 22, std::string("\xDE") + glyphs(219, 51), 3, 3},
        {19, 22, std::string("\xDE") + glyphs(219, 51), 3, 3},
        {7, 23, " 1 ", 7, 1},  // digits
        {8, 23, " 2 ", 7, 1},
        {9, 23, " 3 ", 14, 4},  // the marker on the confirmed choice
        {14, 23, " 6 ", 7, 1},
        {18, 23, " 0 ", 7, 1},
        {7, 28, "\xDB", 3, 3},  // no bar before the texts yet
        {7, 29, "Choice 1", 10, 3},
        {11, 29, "Choice 5\x1a", 10, 3},
        {14, 29, "Choice 6", 10, 3},
        {18, 29, "Choice 10\x1a", 10, 3},
        {18, 39, "\xDB", 3, 3},
        {21, 20, "Hot-key-help-one", 0, 3},
        {22, 20, "Hot-key-help-two", 0, 3},
        {23, 20, "Hot-key-help-th", 0, 3},
        {22, 50, " Enter ", 0, 4},
        {23, 38, " Esc ", 0, 4},
    });
}

TEST_F(HotkeyScreen, MarkerOnTheConfirmedChoice) {
    struct marker_case {
        int saved;
        std::string text;
    };
    for (const auto& c : std::vector<marker_case>{{1, " 1 "}, {5, " 5 "}, {6, " 6 "}, {10, " 0 "}}) {
        state.hotkey_saved = state.hotkey_choice = static_cast<i16>(c.saved);
        draw_hotkey_screen();
        expect_cells({{row_of(c.saved), 23, c.text, 14, 4}});
        int other = c.saved == 1 ? 2 : 1;
        expect_cells({{row_of(other), 23, " " + std::to_string(other) + " ", 7, 1}});
    }
}

// Keys move the highlight; the screen is left open (the key script runs out)
// so that both lines concerned can be looked at.
TEST_F(HotkeyScreen, UpAndDownMoveTheHighlightAroundTheList) {
    struct move_case {
        const char* name;
        int start;
        std::string keys;
        int choice;
    };
    const std::vector<move_case> cases = {
        {"Up on the first wraps to the last", 1, std::string("\0H", 2), 10},
        {"Down on the last wraps to the first", 10, std::string("\0P", 2), 1},
        {"Down over the gap between the groups", 5, std::string("\0P", 2), 6},
        {"Up over the gap", 6, std::string("\0H", 2), 5},
        {"capital H and P move too", 4, "HHP", 3},
        {"other keys are ignored", 4, "+-x", 4},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        headless::reset();
        load_fixture_messages();
        state.hotkey_saved = state.hotkey_choice = static_cast<i16>(c.start);
        headless::keys(c.keys);
        EXPECT_THROW(run_hotkey_screen(), headless::out_of_keys);
        EXPECT_EQ(state.hotkey_choice, c.choice);
        EXPECT_EQ(state.hotkey_saved, c.start);
        expect_line(c.choice, highlight_look.fg, highlight_look.bg);
        if (c.choice != c.start) expect_line(c.start, normal_look.fg, normal_look.bg);
        expect_cells({{row_of(c.start), 23, " " + std::to_string(c.start % 10) + " ", 14, 4}});
    }
}

namespace {

// From the start of cardsetup: Escape leaves the status screen, Up reaches
// the hot-key item, Enter opens it.
const std::string open_hotkey_screen = std::string("\x1b\0H\r", 4);
const std::string up = std::string("\0H", 2);
const std::string down = std::string("\0P", 2);

std::string settings_bytes(int level, int modifier, int first, int second) {
    return {static_cast<char>('0' + level), static_cast<char>(modifier), static_cast<char>(first),
            static_cast<char>(second)};
}

}  // namespace

TEST_F(HotkeyScreen, EnterStoresTheHighlightedPair) {
    write_fixture_message_files();
    headless::keys(open_hotkey_screen + up + "\r\x1b");
    cardsetup_main();
    EXPECT_EQ(state.hotkey_choice, 10);
    EXPECT_EQ(state.hotkey_saved, 10);
    EXPECT_EQ(headless::read_file(headless::drive_c() / "KX_DATA"), settings_bytes(1, 10, 155, 157));
}

TEST_F(HotkeyScreen, EnterWithoutMovingStillWritesTheFile) {
    write_fixture_message_files();
    headless::keys(open_hotkey_screen + "\r\x1b");
    cardsetup_main();
    EXPECT_EQ(headless::read_file(headless::drive_c() / "KX_DATA"), settings_bytes(1, 12, 78, 74));
}

TEST_F(HotkeyScreen, EscapeKeepsTheConfirmedPairForLaterWrites) {
    // Move to choice 3 and leave with Escape; the file is not written.
    write_fixture_message_files();
    headless::keys(open_hotkey_screen + down + down + "\x1b");
    EXPECT_THROW(cardsetup_main(), headless::out_of_keys);
    EXPECT_EQ(state.hotkey_choice, 1);
    EXPECT_EQ(state.hotkey_saved, 1);
    EXPECT_FALSE(headless::file_exists(headless::drive_c() / "KX_DATA"));

    // Reopening highlights the marked pair; a speed Enter then stores it.
    headless::reset();
    write_fixture_message_files();
    headless::keys(open_hotkey_screen + down + down + "\x1b\r");
    EXPECT_THROW(cardsetup_main(), headless::out_of_keys);
    expect_line(1, highlight_look.fg, highlight_look.bg);
    expect_cells({{row_of(3), 29, "Choice 3", normal_look.fg, normal_look.bg}});

    headless::reset();
    write_fixture_message_files();
    headless::keys(open_hotkey_screen + down + down + std::string("\x1b") + up + "\r\r\x1b");
    cardsetup_main();
    EXPECT_EQ(headless::read_file(headless::drive_c() / "KX_DATA"), settings_bytes(1, 12, 78, 74));
}
