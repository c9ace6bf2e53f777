/*
 * Checks the text console and the line formatting on top of it by reading back the headless
 * display's cells. Console tests write through calls such as output_text and compare glyphs,
 * colours and the cursor kept in the shared console object. Format tests look at line_buffer,
 * which each format_line call overwrites. Message tests join the two: print_message_lines splits a
 * text and places its lines by row and column.
 */
#include "screen/console.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "screen/line_buffer.h"
#include "screen/message_lines.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

using headless::background_at;
using headless::glyph_at;
using headless::text_at;
using headless::text_colour_at;

class Console : public ::testing::Test {
  protected:
    // Every test starts on a cleared 25 by 80 screen in mode 3 with the window at full size, so
    // positions in the tests are screen positions.
    void SetUp() override {
        headless::reset();
        set_video_mode(3);
        clear_screen();
        set_text_window(1, 1, 25, 80);
    }
};

TEST_F(Console, PositionIsClampedToTheWindow) {
    struct {
        // Row and column are clamped separately: {-5, 40} keeps its column and becomes {1, 40}.
        int row, col, want_row, want_col;
    } cases[] = {
        {26, 90, 25, 80}, {0, 0, 1, 1}, {-5, 40, 1, 40}, {12, 81, 12, 80}, {25, 80, 25, 80}, {3, 7, 3, 7},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        set_text_position(static_cast<i16>(c.row), static_cast<i16>(c.col));
        EXPECT_EQ(console.row, c.want_row) << c.row << "," << c.col;
        EXPECT_EQ(console.column, c.want_col) << c.row << "," << c.col;
    }
}

TEST_F(Console, BackgroundKeepsItsLowThreeBits) {
    struct {
        // The value is masked, not clamped: 9 is binary 1001 and shows as 1, while 8 shows as 0.
        int given, shown;
    } cases[] = {{9, 1}, {11, 3}, {7, 7}, {0, 0}, {15, 7}, {8, 0}};
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        set_background_colour(c.given);
        print_at(5, 5, "x");
        EXPECT_EQ(background_at(5, 5), c.shown) << c.given;
    }
}

TEST_F(Console, ControlBytesOtherThanLineEndsAreGlyphs) {
    set_text_colour(14);
    set_background_colour(1);
    set_text_position(3, 10);
    output_text("a\tb\x1a");
    EXPECT_EQ(text_at(3, 10, 4), "a\tb\x1a");
    EXPECT_EQ(console.column, 14);  // one column per byte, no tab stops
    EXPECT_EQ(text_colour_at(3, 11), 14);
    EXPECT_EQ(background_at(3, 11), 1);
}

TEST_F(Console, LineFeedAndCarriageReturnGoToTheLeftColumn) {
    set_text_position(10, 30);
    output_text("ab\nc");
    EXPECT_EQ(text_at(10, 30, 2), "ab");
    EXPECT_EQ(glyph_at(11, 1), 'c');
    set_text_position(12, 30);
    // A carriage return also moves down a row: "z" lands in row 12 and leaves "xy" in row 11's
    // successor untouched only because it starts at column 1.
    output_text("xy\rz");
    EXPECT_EQ(glyph_at(12, 1), 'z');
    EXPECT_EQ(text_at(12, 30, 2), "xy");
}

TEST_F(Console, WritingTheLastColumnWrapsAndOnlyTheBottomRowScrolls) {
    set_text_position(1, 1);
    output_text("top");
    // The last cell of row 24 still has a row below it, so the cursor wraps there without a
    // scroll.
    set_text_position(24, 80);
    output_text("q");
    EXPECT_EQ(console.row, 25);
    EXPECT_EQ(console.column, 1);
    EXPECT_EQ(text_at(1, 1, 3), "top");  // no scroll yet

    // Set before the scroll, since the new bottom row is filled with the current background.
    set_background_colour(4);
    set_text_position(25, 80);
    output_text("w");
    EXPECT_EQ(text_at(1, 1, 3), "   ");  // row 1 scrolled away
    // Both letters moved up one row: q from 24 to 23, w from 25 to 24.
    EXPECT_EQ(glyph_at(23, 80), 'q');
    EXPECT_EQ(glyph_at(24, 80), 'w');
    for (int c = 1; c <= 80; ++c) {
        // ASSERT ends the test at the first wrong column instead of reporting up to 80 of them.
        ASSERT_EQ(glyph_at(25, c), ' ');
        ASSERT_EQ(background_at(25, c), 4);
    }
    EXPECT_EQ(console.row, 25);
    EXPECT_EQ(console.column, 1);
}

TEST_F(Console, ClearScreenUsesTheCurrentColours) {
    set_text_colour(2);
    set_background_colour(5);
    set_text_position(9, 9);
    clear_screen();
    // Opposite corners are checked, so a clear that covers part of the screen fails.
    EXPECT_EQ(background_at(25, 80), 5);
    EXPECT_EQ(text_colour_at(1, 1), 2);
    EXPECT_EQ(console.row, 1);
    EXPECT_EQ(console.column, 1);
}

TEST_F(Console, VideoModeResetsWindowAndBackground) {
    set_text_window(5, 5, 10, 10);
    set_background_colour(3);
    set_video_mode(-1);
    EXPECT_EQ(headless::video_mode(), -1);
    EXPECT_EQ(console.window_bottom, 25);
    EXPECT_EQ(console.window_right, 80);
    EXPECT_EQ(console.background_colour, 0);
}

TEST(Format, ConversionsThatTheScreensUse) {
    // Returns a copy, as the next call writes over line_buffer.
    auto f = [](auto... args) {
        format_line(args...);
        return std::string(line_buffer);
    };
    EXPECT_EQ(f("%3d", 7), "  7");
    EXPECT_EQ(f("%3d", 123), "123");
    // The width is a minimum: a fourth digit widens the field and is not cut.
    EXPECT_EQ(f("%3d", 4095), "4095");
    EXPECT_EQ(f("%d", -12), "-12");
    // The lowest 16-bit value, whose positive counterpart does not fit in 16 bits.
    EXPECT_EQ(f("%d", -32768), "-32768");
    EXPECT_EQ(f("  %d   ", 16), "  16   ");
    EXPECT_EQ(f("%c%d%c", ' ', 0, ' '), " 0 ");
    EXPECT_EQ(f("%s%c", "desc", 26), "desc\x1a");
    EXPECT_EQ(f("100%%"), "100%");
    EXPECT_EQ(f("%s", "50% off"), "50% off");  // a % inside an argument is plain text
}

TEST(Format, LongLinesAreCutAt79Characters) {
    std::string long_text(200, 'x');
    format_line("%s", long_text.c_str());
    EXPECT_EQ(std::string(line_buffer), std::string(79, 'x'));
    format_line("%s%s", long_text.c_str(), "tail");
    EXPECT_EQ(std::string(line_buffer).size(), 79u);
}

// Takes over the Console set-up under a suite name of its own.
class MessageLines : public Console {};

TEST_F(MessageLines, LayoutOfLines) {
    struct {
        const char* name;
        std::string text;
        // The first line goes to first_row and later ones to base + n * step, with n = 1 for the
        // second line. With first_row 9, base 10 and step 1 the rows are 9, 11 and 12. skip is how
        // many characters to pass over between lines: 1 for the line feed, 2 to pass an empty line
        // too.
        int first_row, col, base, step, skip, lines;
        std::vector<std::tuple<int, int, std::string>> want;  // row, column, text
    } cases[] = {
        {"three lines",
         "one\ntwo\nthree\n",
         21,
         18,
         21,
         1,
         1,
         3,
         {{21, 18, "one"}, {22, 18, "two"}, {23, 18, "three"}}},
        {"stops at the end",
         "one\ntwo\n",
         21,
         18,
         21,
         1,
         1,
         3,
         {{21, 18, "one"}, {22, 18, "two"}, {23, 18, "   "}}},
        {"last line without line feed", "one\ntwo", 21, 18, 21, 1, 1, 3, {{21, 18, "one"}, {22, 18, "two"}}},
        {"line count stops output",
         "a\nb\nc\nd\n",
         9,
         36,
         10,
         1,
         1,
         3,
         {{9, 36, "a"}, {11, 36, "b"}, {12, 36, "c"}, {13, 36, " "}}},
        {"skip 2 steps over the empty line",
         "first\n\nsecond\n",
         21,
         18,
         21,
         2,
         2,
         2,
         {{21, 18, "first"}, {23, 18, "second"}}},
        {"step 0 prints later lines over each other",
         "l1\nsecond\nx3\n",
         23,
         7,
         24,
         0,
         1,
         3,
         {{23, 7, "l1"}, {24, 7, "x3cond"}}},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        // Clears the screen for each row of the table, as the cases share screen rows: "three"
        // from the first case would otherwise stand where the second expects blanks.
        SetUp();
        print_message_lines(c.text.c_str(), static_cast<i16>(c.first_row), static_cast<i16>(c.col),
                            static_cast<i16>(c.base), static_cast<i16>(c.step), static_cast<i16>(c.skip),
                            static_cast<i16>(c.lines));
        for (const auto& [row, col, text] : c.want)
            EXPECT_EQ(text_at(row, col, static_cast<int>(text.size())), text) << c.name << " row " << row;
    }
}

TEST_F(MessageLines, AnEmptyLineWithSkip1PutsTheNextLineAtTheLeftOfTheRowBelow) {
    // Same text shape as the skip 2 case above, but with skip 1 the second line feed stays in the
    // text and is printed.
    print_message_lines("one\n\nthree\n", 21, 18, 21, 1, 1, 3);
    EXPECT_EQ(text_at(21, 18, 3), "one");
    // The second line is "\nthree": its line feed moves "three" to column 1 of row 23.
    EXPECT_EQ(text_at(22, 18, 5), "     ");
    EXPECT_EQ(text_at(23, 1, 5), "three");
}

TEST_F(MessageLines, NeverOverrunsTheLineBuffer) {
    // 249 characters without a line feed are far more than a line holds: 79 are kept, so column 80
    // stays blank.
    std::string text(249, 'y');
    print_message_lines(text.c_str(), 1, 1, 2, 1, 1, 3);
    EXPECT_EQ(std::string(line_buffer), std::string(79, 'y'));
    EXPECT_EQ(text_at(1, 1, 80), std::string(79, 'y') + " ");
    // The empty first line still counts, so "abc" is the second line and goes to row 5 + 1 * 1 =
    // 6.
    print_message_lines("\nabc", 5, 5, 5, 1, 1, 3);  // a text that starts with a line feed
    EXPECT_EQ(text_at(6, 5, 3), "abc");
}

}  // namespace
