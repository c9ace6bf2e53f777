/*
 * Checks how coloured text cells become monochrome ones, first cell by cell from a table and then
 * on whole screens drawn by the program. The table feeds one character and colour pair at a time
 * to mono::cell_of and compares both the character and the attribute that come back. The screen
 * tests draw in colour on the headless screen, and their fixture converts a cell only when a test
 * looks at it, so the drawing must come before the checks.
 */
#include "screen/monochrome.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/console.h"
#include "setup/screens.h"
#include "state/program_wide.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"
#include "tests/unit/screen_fixture.h"

using platform::make_attr;

namespace {

struct cell_case {
    // An empty text marks a row that carries on the case of the row above it.
    const char* what;
    u8 code;
    int text;
    int background;
    u8 mono_code;
    u8 mono_attr;
};

}  // namespace

TEST(Monochrome, EachLookOfTheScreens) {
    // A full block shows only its text colour, so 219 in 5 on 7 becomes a reversed blank and 219
    // in 7 on 1 a plain one. A half block whose halves come out alike becomes a blank as well.
    // Where they differ, the lit half decides the glyph and the attribute stays plain: 220 in 1 on
    // 5 is dark below and lit above, hence 223.
    const cell_case cases[] = {
        {"blank on the blue backdrop", ' ', 7, 1, ' ', mono::plain},
        {"code 0 and 255 are blanks too", 0, 15, 4, ' ', mono::reverse},
        {"", 255, 0, 1, ' ', mono::plain},
        {"light grey panel (full block)", 219, 7, 1, ' ', mono::plain},
        {"cyan panel (full block)", 219, 3, 1, ' ', mono::plain},
        {"black shadow (full block)", 219, 0, 1, ' ', mono::plain},
        {"magenta title band", 219, 5, 5, ' ', mono::reverse},
        {"the speed gauge's mark", 219, 5, 7, ' ', mono::reverse},
        {"a white fill", 219, 15, 1, ' ', mono::reverse},
        {"a letter in its background's colour", 'x', 3, 3, ' ', mono::plain},
        {"", 'x', 4, 4, ' ', mono::reverse},
        {"panel's upper edge (lower half)", 220, 7, 1, ' ', mono::plain},
        {"panel's lower edge over the shadow", 220, 0, 7, ' ', mono::plain},
        {"lower half reverse over dark", 220, 5, 1, 220, mono::plain},
        {"lower half dark under reverse", 220, 1, 5, 223, mono::plain},
        {"upper half dark over reverse", 223, 0, 4, 220, mono::plain},
        {"left half reverse", 221, 12, 0, 221, mono::plain},
        {"right half dark beside reverse", 222, 2, 4, 221, mono::plain},
        {"menu label, dark grey on light grey", 'S', 8, 7, 'S', mono::underline},
        {"menu highlight, black on red", 'S', 0, 4, 'S', mono::reverse},
        {"footer key cap, light grey on red", 'E', 7, 4, 'E', mono::reverse},
        {"pressed button, white on red", 'B', 15, 4, 'B', mono::reverse},
        {"hot-key marker, yellow on red", '3', 14, 4, '3', mono::reverse},
        {"hot-key line, light green on cyan", 'C', 10, 3, 'C', mono::intense},
        {"chosen hot-key line, yellow on light grey", 'C', 14, 7, 'C', mono::intense_underline},
        {"status value, yellow on cyan", '7', 14, 3, '7', mono::intense},
        {"status label, dark grey on cyan (not intense)", 'N', 8, 3, 'N', mono::plain},
        {"title on the band, black on magenta", 'T', 0, 5, 'T', mono::reverse},
        {"menu box line on light grey: never underlined", 196, 8, 7, 196, mono::plain},
        {"gauge shade on light grey", 176, 8, 7, 176, mono::plain},
        {"double frame on cyan", 205, 0, 3, 205, mono::plain},
        {"circle glyph 9 on light grey is text", 9, 0, 7, 9, mono::underline},
    };
    for (const cell_case& c : cases) {
        TABLE_CASE(cases, c);
        const platform::cell m = mono::cell_of({c.code, make_attr(c.text, c.background)});
        EXPECT_EQ(m.code, c.mono_code);
        EXPECT_EQ(m.attr, c.mono_attr);
    }
}

// Whole screens: no wall of full blocks, and what the colours set apart
// stays apart.
class MonochromeScreens : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        screen_fixture::load_fixture_messages();
    }
    static platform::cell at(int row, int col) { return mono::cell_of(headless::cell_at(row, col)); }
    // ASSERT_NE leaves only this function, at the first block found: a bad screen gives one
    // failure and the calling test still runs its other checks.
    static void expect_no_full_block() {
        for (int row = 1; row <= platform::screen_rows; ++row)
            for (int col = 1; col <= platform::screen_cols; ++col)
                ASSERT_NE(at(row, col).code, 219) << "row " << row << ", column " << col;
    }
};

TEST_F(MonochromeScreens, MenuPanelLabelsAndHighlightStandApart) {
    // Item 2 puts the highlight on row 9, which leaves "STATUS" on row 5 in its ordinary colours
    // for the underline check.
    state.menu_item = 2;
    draw_main_screen();
    expect_no_full_block();
    EXPECT_EQ(at(3, 10).attr, mono::plain) << "the panel is a blank area";
    EXPECT_EQ(at(3, 10).code, ' ');
    for (int col = 6; col <= 37; ++col)
        EXPECT_EQ(at(9, col).attr, mono::reverse) << "highlight, column " << col;
    EXPECT_EQ(at(5, 14).code, 'S');  // "STATUS", unhighlighted
    EXPECT_EQ(at(5, 14).attr, mono::underline);
    EXPECT_EQ(at(5, 13).attr, mono::plain) << "the panel beside a label";
    EXPECT_EQ(at(24, 12).attr, mono::reverse) << "footer key cap";
    EXPECT_EQ(at(4, 5).code, 218) << "the item boxes keep their lines";
}

TEST_F(MonochromeScreens, ChosenHotKeyLineDiffersFromTheOthers) {
    state.hotkey_saved = state.hotkey_choice = 3;
    draw_hotkey_screen();
    // Yellow on light grey is the pair that the table above expects as intense_underline, while
    // light green on cyan gives intense alone.
    set_text_colour(14);
    set_background_colour(7);
    draw_hotkey_line(2);
    expect_no_full_block();
    const platform::cell chosen = at(8, 29), other = at(7, 29);
    // With the same character in both cells, the attribute is all that can tell the two lines
    // apart.
    EXPECT_EQ(chosen.code, other.code);  // both "Choice ..."
    EXPECT_NE(chosen.attr, other.attr);
    EXPECT_EQ(at(4, 25).attr, mono::reverse) << "title on its band";
}
