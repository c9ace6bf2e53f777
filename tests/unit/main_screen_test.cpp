#include <gtest/gtest.h>

#include "screen/console.h"
#include "setup/screens.h"
#include "state/program_wide.h"
#include "tests/unit/screen_fixture.h"
#include "tests/support/headless.h"

using namespace screen_fixture;

namespace {

class MainScreen : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::reset();
        load_fixture_messages();
    }
};

struct item_row {
    int row;
    int label_col;
    std::string label;
};
const std::vector<item_row> item_rows = {
    {5, 14, "STATUS"},
    {9, 8, "JOYSTICK"},
    {13, 11, "SPEED"},
    {17, 8, "HOTKEYS"},
};

// A cell that shows light grey: the panel's full block, or a blank on light
// grey once an item's row has been blanked.
bool shows_light_grey(int row, int col) {
    std::uint8_t g = headless::glyph_at(row, col);
    if (g == 219) return headless::text_colour_at(row, col) == 7;
    return g == ' ' && headless::background_at(row, col) == 7;
}

// The middle row of an item's box: red with a black label when highlighted,
// light grey with a dark grey label otherwise; the box sides stay dark grey
// on light grey either way.
void expect_item_row(const item_row& item, bool highlighted) {
    SCOPED_TRACE("item row " + std::to_string(item.row) + (highlighted ? " highlighted" : " normal"));
    int label_end = item.label_col + static_cast<int>(item.label.size());
    if (highlighted) {
        expect_cells({
            {item.row, 6, glyphs(' ', item.label_col - 6), -1, 4},
            {item.row, item.label_col, item.label, 0, 4},
            {item.row, label_end, glyphs(' ', 38 - label_end), -1, 4},
        });
    } else {
        expect_cells({{item.row, item.label_col, item.label, 8, 7}});
        for (int col = 6; col <= 37; ++col) {
            if (col < item.label_col || col >= label_end) {
                EXPECT_TRUE(shows_light_grey(item.row, col)) << "column " << col;
            }
        }
    }
    expect_cells({
        {item.row, 5, "\xB3", 8, 7},
        {item.row, 38, "\xB3", 8, 7},
    });
}

}  // namespace

TEST_F(MainScreen, HighlightsTheCurrentItemAndShowsTheOthersInTheNormalLook) {
    state.menu_item = 3;
    draw_main_screen();
    for (const auto& item : item_rows) expect_item_row(item, item.row == 13);
    EXPECT_EQ(console.text_colour, 0);
    EXPECT_EQ(console.background_colour, 4);
}

TEST_F(MainScreen, LayoutAroundTheMenu) {
    state.menu_item = 1;
    draw_main_screen();
    expect_cells({
        {1, 1, glyphs(' ', 80), -1, 1},                                  // blue above the panel
        {2, 4, glyphs(220, 36), 7, 1},                                   // the panel's top edge
        {3, 4, glyphs(219, 36), 7, 1},                                   // the panel itself
        {3, 40, "\xDB", 0, 1},                                           // its shadow on the right
        {21, 40, "\xDB", 0, 1},                                          //
        {2, 40, " ", -1, 1},                                             // no shadow beside the top edge
        {21, 4, glyphs(223, 2), 7, 1},                                   // the lower edge left of the shadow
        {21, 6, glyphs(220, 34), 0, 7},                                  // the shadow under the panel
        {4, 5, std::string("\xDA") + glyphs(196, 32) + "\xBF", 8, 7},    // item box
        {16, 5, std::string("\xDA") + glyphs(196, 32) + "\xBF", 8, 7},   //
        {4, 42, std::string("\xDA") + glyphs(196, 34) + "\xBF", 8, 1},   // outer frame
        {5, 43, std::string("\xDA") + glyphs(196, 32) + "\xBF", 8, 1},   // inner frame
        {9, 44, glyphs(' ', 32), -1, 1},                                 // blanked inside
        {17, 42, std::string("\xC0") + glyphs(196, 34) + "\xD9", 8, 1},  //
        {22, 4, std::string("\xDA") + glyphs(196, 73) + "\xBF", 7, 1},   // footer frame
        {25, 4, std::string("\xC0") + glyphs(196, 73) + "\xD9", 7, 1},   //
    });
}

TEST_F(MainScreen, RedrawLeavesNothingOfThePreviousScreen) {
    state.menu_item = 2;
    draw_main_screen();
    snapshot fresh = take_snapshot();
    set_text_colour(14);
    set_background_colour(5);
    clear_screen();
    draw_speed_screen();
    draw_main_screen();
    EXPECT_EQ(differences(fresh, take_snapshot()), std::vector<std::string>{});
}

// Moving the highlight from item 4 to item 1, as the menu does on Down,
// leaves the screen a fresh draw with item 1 shows; only the cells of row 17
// that were blanked for the highlight now hold blanks on light grey where the
// panel's blocks were.
TEST_F(MainScreen, WrapFromTheLastItemToTheFirst) {
    state.menu_item = 1;
    draw_main_screen();
    snapshot with_item_1 = take_snapshot();

    state.menu_item = 4;
    draw_main_screen();
    expect_item_row(item_rows[3], true);
    unhighlight_item(4);
    state.menu_item = 1;
    highlight_item(1);
    expect_item_row(item_rows[3], false);
    expect_item_row(item_rows[0], true);
    std::vector<std::string> row_17;
    for (int col = 6; col <= 37; ++col)
        if (col < 8 || col >= 15) row_17.push_back("17," + std::to_string(col));
    EXPECT_EQ(differences(with_item_1, take_snapshot()), row_17);
}

TEST_F(MainScreen, ItemNumbersOutsideTheMenuDrawNothing) {
    draw_main_screen();
    snapshot before = take_snapshot();
    for (i16 item : {0, 5, -1, 100}) {
        highlight_item(item);
        unhighlight_item(item);
    }
    EXPECT_EQ(differences(before, take_snapshot()), std::vector<std::string>{});
}

TEST_F(MainScreen, FooterKeyCapsCoverTheSecondLine) {
    draw_main_screen();
    expect_cells({
        {23, 7, "Footer-first-line", 7, 1},
        {24, 7, "Seco", 7, 1},      // the second line up to the first cap
        {24, 11, " Enter ", 7, 4},  // cap over columns 11 to 17
        {24, 18, "-ABCD", 7, 1},    // the line goes on after it
        {24, 43, " Esc ", 7, 4},    // cap over columns 43 to 47
        {24, 42, "X", 7, 1},        //
        {24, 48, "c", 7, 1},        //
        {24, 4, "\xB3", 7, 1},      // frame sides
        {24, 78, "\xB3", 7, 1},     //
    });
}

TEST_F(MainScreen, FooterPrintsAThirdLineOverTheSecond) {
    set_message(45, "One\nTwo-two-two-two\nTHREE\nFour\n");
    draw_main_screen();
    expect_cells({
        {23, 7, "One", 7, 1},
        {24, 7, "THR", 7, 1},   // up to the key cap at column 11
        {24, 18, "-tw", 7, 1},  // the second line's end still shows
    });
    EXPECT_EQ(headless::text_at(25, 7, 4), std::string(glyphs(196, 4)));  // the fourth line is not printed
}

TEST_F(MainScreen, BackdropLeavesTheFooterLeftEndAndBottomRowVisible) {
    draw_main_screen();
    draw_subscreen_backdrop();
    expect_cells({
        {22, 4, std::string("\xDA") + glyphs(196, 11), 8, 1},  // footer frame up to column 15
        {23, 4, "\xB3", 8, 1},
        {23, 7, "Footer-fi", 8, 1},  // the first nine characters of each line
        {24, 7, "Second-li", 8, 1},
        {25, 4, std::string("\xC0") + glyphs(196, 73) + "\xD9", 8, 1},  // the bottom row whole
        {23, 16, glyphs(219, 63), 3, 1},                                // the panel covers the rest
        {24, 17, glyphs(223, 62), 3, 0},                                // its shadow
        {24, 16, "\xDF", 3, 1},
        {1, 79, " ", -1, 1},  // untouched
    });
    EXPECT_EQ(console.text_colour, 3);
    EXPECT_EQ(console.background_colour, 1);
}
