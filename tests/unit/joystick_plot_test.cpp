/*
 * Checks where plot_range and plot_centred put the letters A and B, and which numbers, box cells
 * and erased cells they leave, by reading the headless screen back. The range tests pass readings
 * straight in, and the first one after a reset becomes the origin of the later ones. The centred
 * tests fill the ranges in plots, call prepare_centring to fix the scales, then set the global
 * joystick before each plot_centred. Origin, ranges, scales and screen all outlive a call, so
 * table cases reset before each row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/game_port.h"
#include "setup/joystick_test.h"
#include "tests/unit/screen_fixture.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

using screen_fixture::cells;
using screen_fixture::expect_cells;

constexpr int red = 4;
constexpr int light_blue = 9;
constexpr int cyan = 3;
// The solid block of the PC character set. Drawn in cyan on cyan it looks like empty panel, which
// is how a letter is erased.
constexpr std::uint8_t panel_block = 219;

// Column first, unlike the headless calls, which take the row first: {48, 10} is column 48, row
// 10.
struct position {
    int col, row;
};

// Where a letter stands inside the frame (rows 4 to 19, columns 25 to 70).
std::vector<position> letters(char letter) {
    std::vector<position> found;
    // Scanning the whole frame also finds a letter left behind at an old place. It would count the
    // A of a heading too, so it suits only screens on which nothing but the plot was drawn.
    for (int row = 4; row <= 19; ++row)
        for (int col = 25; col <= 70; ++col)
            if (headless::glyph_at(row, col) == static_cast<std::uint8_t>(letter))
                found.push_back({col, row});
    return found;
}

// A number as "%3d" prints it.
std::string three_wide(int n) {
    std::string digits = std::to_string(n);
    // The length is tested first because 3 - size() is unsigned and would wrap for a number of
    // four digits or more. Such a number comes back whole.
    return digits.size() >= 3 ? digits : std::string(3 - digits.size(), ' ') + digits;
}

void expect_letter_at(char letter, position at, int colour) {
    auto found = letters(letter);
    // Exactly one letter, so a missed erase fails as well as a missing letter. The assertion also
    // guards found[0], but it leaves only this helper: the calling test runs on.
    ASSERT_EQ(found.size(), 1u) << headless::screen_dump();
    EXPECT_EQ(found[0].col, at.col) << letter;
    EXPECT_EQ(found[0].row, at.row) << letter;
    EXPECT_EQ(headless::text_colour_at(at.row, at.col), colour);
    EXPECT_EQ(headless::background_at(at.row, at.col), cyan);
}

}  // namespace

TEST(RangePlot, FirstReadingLandsOnColumn48Row10WithBothMaxima) {
    headless::reset();
    plot_range(40, 37, joystick_a);
    expect_letter_at('A', {48, 10}, red);
    expect_cells({{17, 34, " 40", 0, cyan}, {17, 42, " 37", 0, cyan}});
}

TEST(RangePlot, DisplacementFromTheOriginTruncatesAndClamps) {
    struct row {
        int origin_x, origin_y;
        int x, y;
        position at;
    };
    // Column is 48 + (x - origin x) / 2, held to 25 to 70, and row is 10 + (y - origin y) / 4,
    // held to 5 to 16. For y = 49 against 40, 9 / 4 gives 2 and so row 12.
    const std::vector<row> rows = {
        {40, 40, 37, 40, {47, 10}},  // -3 / 2 truncates to -1
        {40, 40, 43, 40, {49, 10}}, {40, 40, 39, 40, {48, 10}},
        {40, 40, 40, 37, {48, 10}},  // -3 / 4 truncates to 0
        {40, 40, 40, 31, {48, 8}},  {40, 40, 40, 49, {48, 12}},
        {40, 40, 1, 40, {29, 10}},  // -39 / 2 truncates to -19
        {80, 40, 5, 40, {25, 10}},  // 11 clamps to the frame's inner left edge
        {5, 40, 80, 40, {70, 10}},  // 85
        {40, 80, 40, 5, {48, 5}},   // -8
        {40, 5, 40, 80, {48, 16}},  // 28
        {80, 80, 5, 5, {25, 5}},    {5, 5, 80, 80, {70, 16}},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        // The first call only sets the origin; the second is measured against it. Without the
        // reset above, the origin of the previous row would still count.
        plot_range(static_cast<i16>(r.origin_x), static_cast<i16>(r.origin_y), joystick_a);
        plot_range(static_cast<i16>(r.x), static_cast<i16>(r.y), joystick_a);
        SCOPED_TRACE(testing::Message()
                     << "origin " << r.origin_x << ", " << r.origin_y << ", reading " << r.x << ", " << r.y);
        expect_letter_at('A', r.at, red);
    }
}

TEST(RangePlot, AMoveErasesTheOldLetterAndRedrawsTheCentreBox) {
    headless::reset();
    plot_range(40, 40, joystick_a);
    plot_range(40, 20, joystick_a);  // row 5
    EXPECT_EQ(headless::glyph_at(10, 48), panel_block);
    EXPECT_EQ(headless::text_colour_at(10, 48), cyan);
    // The top edge of the box covers columns 44 to 50 of row 9, and its left side stands in column
    // 44 of row 10.
    expect_cells({{9, 44, "\xda\xc4\xc4\xc4\xc4\xc4\xbf", 0, cyan}, {10, 44, "\xb3", 0, cyan}});
    expect_letter_at('A', {48, 5}, red);

    // Staying put draws neither the box nor the erase: a cell of the box
    // overwritten meanwhile stays as it is.
    headless::reset();
    plot_range(40, 40, joystick_a);
    // Rows and columns count from 1 but the cell array from 0, with 80 cells a row: row 9, column
    // 44 is index 683.
    platform::screen_cells()[(9 - 1) * 80 + (44 - 1)].code = 'Z';
    plot_range(41, 41, joystick_a);  // still column 48, row 10
    EXPECT_EQ(headless::glyph_at(9, 44), 'Z');
}

TEST(RangePlot, MaximaArePrintedOnlyWhenTheyGrow) {
    headless::reset();
    plot_range(40, 40, joystick_b);
    expect_cells({{17, 57, " 40", 0, cyan}, {17, 65, " 40", 0, cyan}});
    auto* cells = platform::screen_cells();
    // Dots over both printed maxima make any later print visible, even one of the same number.
    for (int col : {57, 58, 59, 65, 66, 67}) cells[16 * 80 + col - 1].code = '.';

    plot_range(30, 30, joystick_b);
    EXPECT_EQ(headless::text_at(17, 57, 3), "...");
    EXPECT_EQ(headless::text_at(17, 65, 3), "...");

    // Only X passes its maximum of 40. The letter goes to 48 + 83 / 2 = 89, held to column 70, and
    // to row 10 - 10 / 4 = 8.
    plot_range(123, 30, joystick_b);
    EXPECT_EQ(headless::text_at(17, 57, 3), "123");
    EXPECT_EQ(headless::text_at(17, 65, 3), "...");
    expect_letter_at('B', {70, 8}, light_blue);
}

TEST(RangePlot, RecordsTheSweptRangeForItsJoystickOnly) {
    headless::reset();
    // Marker values in the order min x, max x, min y, max y: a reading of B recorded for the wrong
    // joystick would change them.
    plots.range_a = {1, 2, 3, 4};
    for (auto [x, y] : std::vector<std::pair<int, int>>{{40, 40}, {10, 70}, {75, 5}, {50, 60}})
        plot_range(static_cast<i16>(x), static_cast<i16>(y), joystick_b);
    EXPECT_EQ(plots.range_b.min_x, 10);
    EXPECT_EQ(plots.range_b.max_x, 75);
    EXPECT_EQ(plots.range_b.min_y, 5);
    EXPECT_EQ(plots.range_b.max_y, 70);
    EXPECT_EQ(plots.range_a.min_x, 1);
    EXPECT_EQ(plots.range_a.max_y, 4);
}

namespace {

// Joystick A swept over 10 to 70 in X and Y in its range stage: half-ranges
// 30, so a unit of X is 24/30 of a column and of Y 6/30 of a row.
void centred_fixture() {
    headless::reset();
    // The range must be in place before prepare_centring, which takes the scales from it.
    plots.range_a = {10, 70, 10, 70};
    prepare_centring();
}

}  // namespace

TEST(CentredPlot, TheRangeMapsOntoTheFrame) {
    struct row {
        int x, y;
        position at;
    };
    // The centre column is 47 here, not the 48 of the range stage. For {45, 50}, 5 * 24 / 30 = 4
    // gives column 51 and 10 * 6 / 30 = 2 gives row 12.
    const std::vector<row> rows = {
        {40, 40, {47, 10}},  // the middle of the range: the centre of the box
        {10, 10, {25, 5}},   // 47 - 24 = 23 and 10 - 6 = 4, clamped
        {70, 70, {70, 16}},  // 47 + 24 = 71 clamped; 10 + 6
        {41, 44, {47, 10}},  // 0.8 and 0.8 truncate to 0
        {39, 36, {47, 10}},  // -0.8 truncates toward zero, not down
        {45, 50, {51, 12}}, {35, 25, {43, 7}}, {4000, 4000, {70, 16}},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        centred_fixture();
        // The last two values are joystick B's; zeros keep it off the plot.
        joystick = joystick_result{static_cast<i16>(r.x), static_cast<i16>(r.y), 0, 0};
        plot_centred();
        SCOPED_TRACE(testing::Message() << "reading " << r.x << ", " << r.y);
        expect_letter_at('A', r.at, red);
        // For 4000 only the first three digits, "400", are compared.
        EXPECT_EQ(headless::text_at(17, 34, 3), three_wide(r.x).substr(0, 3));
        EXPECT_EQ(headless::text_at(17, 42, 3), three_wide(r.y).substr(0, 3));
    }
}

TEST(CentredPlot, EachCallRedrawsTheBoxAndErasesOnlyAfterAMove) {
    centred_fixture();
    joystick = joystick_result{40, 40, 0, 0};
    plot_centred();
    platform::screen_cells()[(9 - 1) * 80 + (44 - 1)].code = 'Z';
    plot_centred();
    EXPECT_EQ(headless::glyph_at(9, 44), 0xda) << "the box is redrawn in every call";
    expect_letter_at('A', {47, 10}, red);

    joystick = joystick_result{70, 40, 0, 0};
    plot_centred();
    EXPECT_EQ(headless::glyph_at(10, 47), panel_block);
    EXPECT_EQ(headless::text_colour_at(10, 47), cyan);
    EXPECT_EQ(headless::background_at(10, 47), cyan);
    expect_letter_at('A', {70, 10}, red);
}

TEST(CentredPlot, ScalesAreKeptUntilTheNextEntryIntoTheStage) {
    centred_fixture();
    joystick = joystick_result{40, 40, 0, 0};
    plot_centred();
    // With these ranges a reading of 70 would be the middle and land on column 47, so column 70
    // below shows that the old scales still hold.
    plots.range_a = {10, 130, 10, 130};  // half-ranges 60 from here on
    joystick = joystick_result{70, 40, 0, 0};
    plot_centred();
    expect_letter_at('A', {70, 10}, red);  // still 30 per half-range: 47 + 24

    prepare_centring();
    joystick = joystick_result{70, 70, 0, 0};
    plot_centred();
    // The middle of 10 to 130. (The letter of the earlier entry stays where
    // it was: the test screen is redrawn on every entry into the stage.)
    EXPECT_EQ(headless::glyph_at(10, 47), 'A');
}

TEST(CentredPlot, OnlyJoysticksThatAnswerAndWereSweptArePlotted) {
    struct row {
        const char* name;
        recorded_range b;
        int b_x, b_y;
        bool plotted;
    };
    // Both axes need a range at least 2 wide and a reading other than 0. In whole numbers half of
    // a width of 1 is 0, while a width of 2 still has a half-range of 1.
    const std::vector<row> rows = {
        {"absent in its range stage", {0, 0, 0, 0}, 40, 40, false},
        {"not moved in its range stage", {40, 40, 40, 40}, 40, 40, false},
        {"X range 1 wide", {40, 41, 10, 70}, 40, 40, false},
        {"Y range 1 wide", {10, 70, 40, 41}, 40, 40, false},
        {"X range 2 wide", {40, 42, 10, 70}, 41, 40, true},
        {"X reading 0", {10, 70, 10, 70}, 0, 40, false},
        {"Y reading 0", {10, 70, 10, 70}, 40, 0, false},
        {"swept and answering", {10, 70, 10, 70}, 40, 40, true},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        plots.range_b = r.b;
        prepare_centring();
        joystick = joystick_result{0, 0, static_cast<i16>(r.b_x), static_cast<i16>(r.b_y)};
        plot_centred();
        SCOPED_TRACE(r.name);
        EXPECT_EQ(letters('B').size(), r.plotted ? 1u : 0u);
        // The number must appear exactly when the letter does, so a reading of 0 may not show as "
        // 0" either.
        EXPECT_EQ(headless::text_at(17, 57, 3) == three_wide(r.b_x), r.plotted);
        EXPECT_TRUE(letters('A').empty());
    }
}

TEST(CentredPlot, TheLetterDrawnLaterInAPassShows) {
    headless::reset();
    plots.range_a = {10, 70, 10, 70};
    plots.range_b = {20, 80, 20, 80};
    prepare_centring();
    joystick = joystick_result{40, 40, 50, 50};  // both in their middle
    plot_centred();
    // Both letters belong at column 47, row 10. B is drawn after A in a pass and covers it.
    expect_letter_at('B', {47, 10}, light_blue);
    EXPECT_TRUE(letters('A').empty());

    // B moves away and erases the cell they shared; A comes back on the
    // next pass.
    joystick = joystick_result{40, 40, 80, 50};
    // B goes to 47 + 24 = 71, held to column 70. A was drawn earlier in this pass, so B's erase
    // takes it away.
    plot_centred();
    EXPECT_TRUE(letters('A').empty());
    expect_letter_at('B', {70, 10}, light_blue);
    plot_centred();
    expect_letter_at('A', {47, 10}, red);
    expect_letter_at('B', {70, 10}, light_blue);
}
