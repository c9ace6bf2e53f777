#include "setup/speed_screen.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "setup/program.h"
#include "setup/screens.h"
#include "state/program_wide.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"
#include "tests/unit/screen_fixture.h"

using namespace screen_fixture;

namespace {

class SpeedScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        load_fixture_messages();
    }
};

constexpr int gauge_col = 22;

// The gauge as it must look at a level: the scale and both edges whole, the
// bar filled up to the mark with the mark's column notched, blank after it.
void expect_gauge(int level) {
    SCOPED_TRACE("level " + std::to_string(level));
    int mark = gauge_col + 3 * level;
    std::string scale = std::string("\xB3") + glyphs(' ', 50) + "\xB3";
    for (int n = 1; n <= 16; ++n) scale[3 * n] = 9;
    std::string top = std::string("\xDA") + glyphs(196, 50) + "\xBF";
    std::string bottom = std::string("\xC0") + glyphs(196, 50) + "\xD9";
    top[3 * level] = static_cast<char>(210);
    bottom[3 * level] = static_cast<char>(208);
    expect_cells({
        {9, gauge_col, scale, 0, 3},
        {10, gauge_col, top, 0, 3},
        {12, gauge_col, bottom, 0, 3},
        {11, gauge_col, "\xB3", 0, 3},
        {11, gauge_col + 1, glyphs(176, 3 * level - 1), 8, 7},
        {11, mark, "\xDB", 5, 7},
        {11, mark + 1, glyphs(' ', gauge_col + 50 - mark), 0, 3},
        {11, gauge_col + 51, "\xB3", 0, 3},
    });
}

void open_at(int level) {
    state.speedset = static_cast<i16>(level);
    draw_speed_screen();
    show_speed_level();
}

}  // namespace

TEST_F(SpeedScreen, GaugeAndLevelNumber) {
    struct level_case {
        int level;
        int number_col;
        std::string number;
    };
    const std::vector<level_case> cases = {
        {1, 68, "1"},
        {9, 68, "9"},
        {10, 67, "10"},
        {16, 67, "16"},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        open_at(c.level);
        expect_gauge(c.level);
        expect_cells({
            {15, 66, glyphs(' ', c.number_col - 66), -1, 2},
            {15, c.number_col, c.number, 0, 2},
            {15, c.number_col + static_cast<int>(c.number.size()),
             glyphs(' ', 70 - c.number_col - static_cast<int>(c.number.size())), -1, 2},
        });
    }
}

TEST_F(SpeedScreen, GoingDownLeavesNoTraceOfTheHigherLevel) {
    open_at(10);
    headless::keys("-");
    EXPECT_THROW(run_speed_screen(), headless::out_of_keys);
    EXPECT_EQ(state.speed_edit, 9);
    expect_gauge(9);
    expect_cells({{15, 66, "  9 ", -1, 2}});  // the stale digit of 10 is blanked
}

TEST_F(SpeedScreen, StaticLayout) {
    open_at(5);
    expect_cells({
        {4, 20, "\xC9", 0, 3},  // double frame
        {20, 20, std::string("\xC8") + glyphs(205, 53) + "\xBC", 0, 3},
        {4, 21, "  ", 3, 5},             // title band
        {4, 23, "SPEED", 0, 5},          //
        {4, 28, glyphs(' ', 19), 3, 5},  // up to column 46
        {4, 47, "\xCD", 0, 3},
        {7, 23, "\xDD", 7, 2},  // probe band
        {7, 24, "Probe", 0, 2},
        {7, 63, "  16   ", 0, 2},  // the probe's level on the simulated PC
        {15, 23, "\xDD", 7, 2},    // level band
        {15, 24, "Level", 0, 2},
        {13, 23, "Gauge-legend", 8, 3},
        {21, 18, "Instructions-line-o", 0, 3},
        {21, 39, " + ", 0, 4},
        {21, 42, "th", 0, 3},  // the instructions between the caps
        {21, 45, " - ", 0, 4},
        {22, 18, "Instructions-two", 0, 3},
        {23, 18, "Instructions-three", 0, 3},
        {23, 54, " Esc ", 0, 4},
        {22, 64, " Enter ", 0, 4},
        {23, 7, "Footer-fi", 8, 1},  // the backdrop's footer
    });
}

// Keys and the level they leave, from a given confirmed level; the screen is
// left open (the key script runs out) so that its gauge can be looked at.
TEST_F(SpeedScreen, KeysChangeTheEditedLevelWithinItsRange) {
    struct key_case {
        const char* name;
        int start;
        std::string keys;
        int level;
    };
    const std::vector<key_case> cases = {
        {"plus three times", 1, "+++", 4},
        {"minus", 8, "-", 7},
        {"plus onto the top", 15, "+", 16},
        {"plus at the top", 16, "+", 16},
        {"minus onto the bottom", 2, "-", 1},
        {"minus at the bottom", 1, "-", 1},
        {"Alt+X lowers like minus", 5, std::string("\0-", 2), 4},
        {"other keys and Up are ignored", 5, std::string("x\0H\0P", 5), 5},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        headless::reset();
        load_fixture_messages();
        state.speedset = static_cast<i16>(c.start);
        headless::keys(c.keys);
        EXPECT_THROW(run_speed_screen(), headless::out_of_keys);
        EXPECT_EQ(state.speed_edit, c.level);
        EXPECT_EQ(state.speedset, c.start);
        expect_gauge(c.level);
    }
}

// At the ends of the range the key changes nothing and redraws nothing: a
// cell poked into the gauge survives.
TEST_F(SpeedScreen, NoRedrawAtTheEnds) {
    for (int level : {1, 16}) {
        SCOPED_TRACE(level);
        headless::reset();
        load_fixture_messages();
        state.speedset = static_cast<i16>(level);
        headless::keys(level == 1 ? "-" : "+");
        draw_speed_screen();
        show_speed_level();
        platform::screen_cells()[(11 - 1) * 80 + (40 - 1)].code = 'X';
        EXPECT_THROW(speed_screen_keys(), headless::out_of_keys);
        EXPECT_EQ(headless::glyph_at(11, 40), 'X');
        EXPECT_EQ(state.speed_edit, level);
    }
}

namespace {

// From the start of cardsetup: Escape leaves the status screen that opens by
// itself, two Downs reach the speed item, Enter opens it.
const std::string open_speed_screen = std::string("\x1b\0P\0P\r", 6);

std::string settings_bytes(int level, int modifier, int first, int second) {
    return {static_cast<char>('0' + level), static_cast<char>(modifier), static_cast<char>(first),
            static_cast<char>(second)};
}

std::vector<std::uint16_t> card_writes() {
    std::vector<std::uint16_t> values;
    for (const auto& a : headless::accesses_at(0x200))
        if (a.write) values.push_back(a.value);
    return values;
}

}  // namespace

TEST_F(SpeedScreen, EnterConfirmsTheLevelToTheCardAndTheFile) {
    struct flow_case {
        const char* name;
        int saved_level;  // 0: no settings file
        std::string keys;
        int level;
    };
    const std::vector<flow_case> cases = {
        {"three up from a new machine", 0, "+++", 4},
        {"three up from a saved level", 6, "+++", 9},
        {"unchanged level", 0, "", 1},
        {"down to the bottom and past it", 2, "---", 1},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        headless::reset();
        write_fixture_message_files();
        if (c.saved_level != 0) {
            headless::write_file(headless::drive_c() / "KX_DATA", settings_bytes(c.saved_level, 12, 78, 74));
            headless::machine().state.set_level(c.saved_level);
        }
        headless::keys(open_speed_screen + c.keys + "\r\x1b");
        cardsetup_main();
        EXPECT_EQ(state.speedset, c.level);
        ASSERT_FALSE(card_writes().empty());
        EXPECT_EQ(card_writes().back(), (c.level - 1) ^ 7);
        EXPECT_EQ(headless::machine().state.level(), c.level);
        EXPECT_EQ(headless::read_file(headless::drive_c() / "KX_DATA"), settings_bytes(c.level, 12, 78, 74));
    }
}

TEST_F(SpeedScreen, EscapeLeavesCardFileAndLevelAndReopeningShowsTheOldLevel) {
    write_fixture_message_files();
    const std::string saved = settings_bytes(3, 12, 78, 74);
    headless::write_file(headless::drive_c() / "KX_DATA", saved);
    headless::machine().state.set_level(3);
    headless::keys(open_speed_screen + "++\x1b\r");
    EXPECT_THROW(cardsetup_main(), headless::out_of_keys);  // the reopened screen waits for a key

    EXPECT_EQ(state.speedset, 3);
    EXPECT_EQ(state.speed_edit, 3);
    EXPECT_EQ(headless::machine().state.level(), 3);
    // The status screen's presence test writes the card and puts level 3
    // back; nothing writes the edited levels 4 or 5.
    ASSERT_FALSE(card_writes().empty());
    EXPECT_EQ(card_writes().back(), (3 - 1) ^ 7);
    for (std::uint16_t value : card_writes()) {
        EXPECT_NE(value, (4 - 1) ^ 7);
        EXPECT_NE(value, (5 - 1) ^ 7);
    }
    EXPECT_EQ(headless::read_file(headless::drive_c() / "KX_DATA"), saved);
    expect_gauge(3);
}

TEST_F(SpeedScreen, LeavingRedrawsTheMainScreenWithTheItemHighlighted) {
    state.menu_item = 3;
    draw_main_screen();
    snapshot main_screen = take_snapshot();
    for (const char* key : {"\r", "\x1b"}) {
        headless::keys(std::string("+") + key);
        run_speed_screen();
        EXPECT_EQ(differences(main_screen, take_snapshot()), std::vector<std::string>{}) << int(key[0]);
    }
}
