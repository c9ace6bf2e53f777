/*
 * Draws each shape on a simulated text screen and reads single cells back to check glyphs, colours
 * and extent. Every test starts from headless::reset() and then fills the screen with marks, so a
 * cell that still shows '#' was left alone by the shape. Glyph positions are checked from one
 * table. The tests after it cover what outlives a call: the text in line_buffer and the current
 * colours in console. Draw calls take the column first, while the reading functions take the row
 * first.
 */
#include "screen/shapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "screen/console.h"
#include "screen/line_buffer.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

using headless::background_at;
using headless::glyph_at;
using headless::text_colour_at;

// Fills the screen with '#' so that cells a shape leaves alone stay visible.
void fill_screen_with_marks() {
    // Mode 3 is the colour text mode of 80 columns by 25 rows, which the counts in the loop rely
    // on.
    set_video_mode(3);
    set_text_colour(2);
    set_background_colour(6);
    for (i16 r = 1; r <= 25; ++r) {
        set_text_position(r, 1);
        // Row 25 gets 79 marks, so the output never reaches the last cell of the screen. Cell (25,
        // 80) therefore holds no mark, and no expectation may count on one there.
        output_text(std::string(r == 25 ? 79 : 80, '#').c_str());
    }
    // The colours left for the shape, 7 on 1, differ from the marks' 2 on 6, so a cell's colours
    // also tell whether it was drawn over.
    set_text_colour(7);
    set_background_colour(1);
}

// Rows and columns count from 1. The glyph is a code page 437 code, such as 218 for a single-line
// top left corner.
struct expected_cell {
    int row, col;
    int glyph;
};

struct shape_case {
    const char* name;
    std::function<void()> draw;
    // Cells just outside a shape expect the mark, which pins its size. The 36x14 frame at column
    // 42, row 4 ends at column 42 + 36 - 1 = 77 and row 4 + 14 - 1 = 17, so (4, 78) and (18, 42)
    // must still be '#'.
    std::vector<expected_cell> cells;
};

TEST(Shapes, GlyphsAtCornersSidesAndInnerCells) {
    const int mark = '#';
    std::vector<shape_case> cases = {
        {"frame 36x14 blanks its inner cells",
         [] { draw_frame_36x14(42, 4); },
         {{4, 42, 218},
          {4, 43, 196},
          {4, 77, 191},
          {5, 42, 179},
          {5, 43, ' '},
          {16, 76, ' '},
          {16, 77, 179},
          {17, 42, 192},
          {17, 77, 217},
          {18, 42, mark},
          {4, 78, mark}}},
        {"frame 34x9",
         [] { draw_frame_34x9(43, 5); },
         {{5, 43, 218},
          {5, 76, 191},
          {6, 44, ' '},
          {12, 76, 179},
          {13, 43, 192},
          {13, 76, 217},
          {14, 43, mark}}},
        {"item box leaves its middle row alone",
         [] { draw_item_box(5, 4); },
         {{4, 5, 218},
          {4, 38, 191},
          {5, 5, 179},
          {5, 6, mark},
          {5, 37, mark},
          {5, 38, 179},
          {6, 5, 192},
          {6, 38, 217}}},
        {"footer frame puts its right side at column 78",
         [] { draw_footer_frame(3, 22); },
         {{22, 3, 218},
          {22, 77, 191},
          {23, 3, 179},
          {23, 4, mark},
          {23, 77, mark},
          {23, 78, 179},
          {24, 78, 179},
          {25, 3, 192},
          {25, 77, 217}}},
        {"centre box",
         [] { draw_centre_box(44, 9); },
         {{9, 44, 218},
          {9, 50, 191},
          {10, 44, 179},
          {10, 47, mark},
          {10, 50, 179},
          {11, 44, 192},
          {11, 50, 217}}},
        {"double frame 55x17",
         [] { draw_double_frame_55x17(20, 4); },
         {{4, 20, 201},
          {4, 21, 205},
          {4, 74, 187},
          {5, 20, 186},
          {5, 21, mark},
          {19, 74, 186},
          {20, 20, 200},
          {20, 74, 188}}},
        {"double frame 48x18",
         [] { draw_double_frame_48x18(24, 3); },
         {{3, 24, 201},
          {3, 71, 187},
          {19, 71, 186},
          {19, 50, mark},
          {20, 24, 200},
          {20, 71, 188},
          {21, 24, mark}}},
        {"menu panel",
         [] { draw_menu_panel(4, 2); },
         {{2, 4, 220},
          {2, 39, 220},
          {3, 4, 219},
          {20, 39, 219},
          {21, 4, 223},
          {21, 39, 223},
          {21, 40, mark},
          {22, 4, mark}}},
        {"choice block",
         [] { draw_choice_block(22, 6); },
         {{6, 22, 222}, {6, 23, 219}, {6, 73, 219}, {6, 74, mark}, {19, 22, 222}, {20, 22, mark}}},
        {"label bar",
         [] { draw_label_bar(23, 7); },
         {{7, 23, 221}, {7, 24, ' '}, {7, 63, ' '}, {7, 64, mark}}},
        {"bar 21", [] { draw_bar_21(21, 4); }, {{4, 21, 219}, {4, 41, 219}, {4, 42, mark}}},
        {"blank 26", [] { blank_26(21, 4); }, {{4, 21, ' '}, {4, 46, ' '}, {4, 47, mark}}},
        {"blank 20", [] { blank_20(49, 4); }, {{4, 49, ' '}, {4, 68, ' '}, {4, 69, mark}}},
        {"blank 22x3",
         [] { blank_22x3(49, 17); },
         {{17, 49, ' '}, {19, 70, ' '}, {19, 71, mark}, {20, 49, mark}}},
        {"digits 1 to 5",
         [] { draw_digits_1_to_5(23, 6); },
         {{6, 24, mark}, {7, 23, ' '}, {7, 24, '1'}, {7, 25, ' '}, {11, 24, '5'}, {12, 24, mark}}},
        {"digits 6 to 0", [] { draw_digits_6_to_0(23, 13); }, {{14, 24, '6'}, {17, 24, '9'}, {18, 24, '0'}}},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        headless::reset();
        // Filled anew for each case, or cells drawn by the previous shape could pass for this
        // one's.
        fill_screen_with_marks();
        c.draw();
        for (const auto& e : c.cells)
            EXPECT_EQ(glyph_at(e.row, e.col), e.glyph)
                << c.name << " at row " << e.row << ", column " << e.col;
    }
}

TEST(Shapes, SidePairsPrintAllLeftSidesFirstAndLeaveTheSideInTheLineBuffer) {
    headless::reset();
    fill_screen_with_marks();
    draw_double_frame_55x17(20, 4);
    // The last row printed is the bottom edge.
    EXPECT_EQ(static_cast<unsigned char>(line_buffer[0]), 200);
    draw_item_box(5, 4);
    // Without the cast, 192 would read as -64 where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(line_buffer[0]), 192);
    // The box spans columns 5 to 38, 34 cells. The 55-column edge printed earlier was longer, so
    // this length also shows that the shorter string was ended properly.
    EXPECT_EQ(std::string(line_buffer).size(), 34u);
}

TEST(Shapes, ShadowedPanelColoursAndShadow) {
    headless::reset();
    fill_screen_with_marks();
    set_text_colour(3);
    set_background_colour(1);
    draw_shadowed_panel();
    EXPECT_EQ(glyph_at(1, 16), 220);
    EXPECT_EQ(text_colour_at(1, 16), 3);
    EXPECT_EQ(background_at(1, 16), 1);
    EXPECT_EQ(glyph_at(2, 78), 219);
    EXPECT_EQ(glyph_at(1, 79), '#');  // not touched
    // The shadow is offset by one cell: on the right it starts in row 2, at the bottom in column
    // 17.
    EXPECT_EQ(glyph_at(2, 79), ' ');
    EXPECT_EQ(background_at(2, 79), 0);
    EXPECT_EQ(glyph_at(24, 17), 223);
    EXPECT_EQ(background_at(24, 17), 0);
    EXPECT_EQ(glyph_at(24, 78), 223);
    EXPECT_EQ(glyph_at(24, 16), 223);
    // Glyph 223 fills the upper half of a cell and shows the background in the lower half. Column
    // 16 lies left of the shadow, so it keeps the caller's background 1 where column 17 has 0.
    EXPECT_EQ(background_at(24, 16), 1);
    EXPECT_EQ(glyph_at(24, 15), '#');
    EXPECT_EQ(glyph_at(25, 16), '#');
    // The shadow needs background 0, yet the caller's colours must be current again afterwards.
    EXPECT_EQ(console.background_colour, 1);
    EXPECT_EQ(console.text_colour, 3);
}

TEST(Shapes, CentreBoxAndBlackOnCyanSetTheirColours) {
    headless::reset();
    fill_screen_with_marks();
    set_text_colour(14);
    set_background_colour(4);
    draw_centre_box(44, 9);
    EXPECT_EQ(text_colour_at(9, 44), 0);
    EXPECT_EQ(background_at(9, 44), 3);
    // Unlike the shadowed panel, this box leaves its own colours set for whatever is printed next.
    EXPECT_EQ(console.text_colour, 0);
    EXPECT_EQ(console.background_colour, 3);

    // Moves away from 0 on 3 again, or the checks below would pass on what the box left behind.
    set_text_colour(14);
    set_background_colour(4);
    set_black_on_cyan();
    EXPECT_EQ(console.text_colour, 0);
    EXPECT_EQ(console.background_colour, 3);
}

TEST(Shapes, ShapesDrawInTheCallersColours) {
    headless::reset();
    fill_screen_with_marks();
    // Neither the marks' colours nor those the fill leaves current, so only a shape that uses the
    // caller's colours passes.
    set_text_colour(8);
    set_background_colour(7);
    draw_item_box(5, 8);
    EXPECT_EQ(text_colour_at(8, 5), 8);
    EXPECT_EQ(background_at(8, 5), 7);
    EXPECT_EQ(background_at(9, 6), 6);  // untouched inner cell keeps its colours
}

}  // namespace
