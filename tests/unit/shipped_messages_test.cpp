// The shipped message sets, loaded through the real catalogue loader, fit the
// places where the screens show them: every label within the columns its
// screen leaves it, every multi-line text with the lines its screen prints,
// blanks wherever a key cap is printed over a text, and no stale text left
// when one look or help panel is drawn over another.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/host/files/dos_files.h"
#include "setup/messages.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

// A one-line text, printed whole at one place with output_text: it must hold
// no line feed, or the rest of it would jump to column 1 of the next row.
// columns is the width from its starting column to the last one it may use.
struct single_line_rule {
    int file;
    int columns;
    const char* where;
};

// Texts of one line. Where a text is shown at two places the narrower one
// counts. Two texts on one row keep a blank column between them.
const std::vector<single_line_rule> single_line_rules = {
    {41, 17, "menu row 5 from column 14 (to 37); status title from 25 in the band to 41"},
    {42, 24, "menu row 9 from column 8 (to 37); joystick title from 37 in the bar to 60"},
    {43, 24, "menu row 13 from column 11 (to 37); speed title from 23 in the band to 46"},
    {44, 17, "menu row 17 from column 8 (to 37); hot-key title from 25 in the band to 41"},
    {46, 29, "status heading from column 32, a blank before the value heading at 62"},
    {47, 12, "status value heading, columns 62 to 73"},
    {48, 12, "status value, columns 62 to 73"},
    {50, 12, "status value, columns 62 to 73"},
    {51, 12, "joysticks value (A only), columns 62 to 73"},
    {54, 39, "probe label from column 24, up to the probe value at 63"},
    {55, 40, "level label from column 24 to the band's end at 63"},
    {57, 45, "hot-key choice 1, columns 29 to 73"},
    {58, 45, "hot-key choice 2, columns 29 to 73"},
    {59, 45, "hot-key choice 3, columns 29 to 73"},
    {60, 45, "hot-key choice 4, columns 29 to 73"},
    {61, 44, "hot-key choice 5, columns 29 to 72, glyph 26 after it"},
    {62, 45, "hot-key choice 6, columns 29 to 73"},
    {63, 45, "hot-key choice 7, columns 29 to 73"},
    {64, 45, "hot-key choice 8, columns 29 to 73"},
    {65, 45, "hot-key choice 9, columns 29 to 73"},
    {66, 44, "hot-key choice 10, columns 29 to 72, glyph 26 after it"},
    {67, 60, "status help, row 22 from column 19 to the panel's end at 78"},
    {69, 38, "status label from column 23, a blank before the value column 62"},
    {70, 38, "status label from column 23, a blank before the value column 62"},
    {71, 38, "status label from column 23, a blank before the value column 62"},
    {72, 38, "status label from column 23, a blank before the value column 62"},
    {73, 38, "status label from column 23, a blank before the value column 62"},
    {74, 16, "joystick A heading, columns 29 to 44 (hidden by the blanks 25 to 44)"},
    {75, 16, "joystick B heading, columns 53 to 68 (hidden by the blanks 49 to 68)"},
    {76, 15, "button label from column 26 (50), a blank before the cell at 42 (66)"},
    {77, 15, "button label from column 26 (50), a blank before the cell at 42 (66)"},
    {80, 5, "pressed look of a five-column button cell"},
    {81, 5, "released look of a five-column button cell"},
    {82, 12, "joysticks value (none), columns 62 to 73"},
    {84, 12, "joysticks value (B only), columns 62 to 73"},
    {87, 12, "joysticks value (A and B), columns 62 to 73"},
    {88, 24, "hot-key description 1, row 18, columns 50 to 73"},
    {89, 24, "hot-key description 2, row 18, columns 50 to 73"},
    {90, 24, "hot-key description 3, row 18, columns 50 to 73"},
    {91, 24, "hot-key description 4, row 18, columns 50 to 73"},
    {92, 23, "hot-key description 5, columns 50 to 72, glyph 26 after it"},
    {93, 24, "hot-key description 6, row 18, columns 50 to 73"},
    {94, 24, "hot-key description 7, row 18, columns 50 to 73"},
    {95, 24, "hot-key description 8, row 18, columns 50 to 73"},
    {96, 24, "hot-key description 9, row 18, columns 50 to 73"},
    {97, 23, "hot-key description 10, columns 50 to 72, glyph 26 after it"},
    {98, 51, "gauge legend, row 13, columns 23 to 73"},
    {99, 29, "hot-key subtitle from column 34 in the band to 62"},
    {101, 4, "key cap of five blanks, text one column in"},
    {102, 6, "key cap of seven blanks, text one column in"},
    {201, 61, "joystick help, row 22 from column 18 to the panel's end at 78"},
    // Shown by nothing; one line that fits the line buffer.
    {49, 79, "not shown"},
    {52, 79, "not shown"},
    {53, 79, "not shown"},
    {79, 79, "not shown"},
    {83, 79, "not shown"},
    {85, 79, "not shown"},
    {86, 79, "not shown"},
    {104, 79, "not shown"},
};

// A text shown line by line with print_message_lines.
struct multi_line_rule {
    int file;
    int skip;        // bytes stepped over at a line feed
    int line_count;  // lines the screen prints at most
    int lines_needed;
    int most_lines;  // more would be printed over an earlier line; 0: no limit
    int columns;
    const char* where;
};

const std::vector<multi_line_rule> multi_line_rules = {
    {45, 1, 3, 2, 2, 71, "footer, rows 23 and 24 from column 7 to 77; a third line would cover the second"},
    {56, 1, 3, 3, 0, 61, "speed help, rows 21 to 23 from column 18 to the panel's end at 78"},
    {68, 1, 3, 3, 0, 59, "hot-key help, rows 21 to 23 from column 20 to the panel's end at 78"},
    {78, 2, 2, 2, 0, 56,
     "joystick help, rows 21 and 23 from column 18 to 73, which the centring help blanks"},
    {100, 1, 3, 3, 0, 38, "absent card, rows 9, 11 and 12 from column 36 to 73"},
    {103, 1, 3, 3, 0, 61, "centring help, rows 21 to 23 from column 18 to the panel's end at 78"},
};

// Places where a key cap is printed over a line of a text: the text must hold
// blanks there, or a word would be cut by the cap.
struct key_cap_rule {
    int file;
    int line;         // 0-based, as print_message_lines prints them
    int text_column;  // where that line starts
    int first, last;  // columns the cap covers
    const char* cap;
};

const std::vector<key_cap_rule> key_cap_rules = {
    {45, 1, 7, 11, 17, "Enter (msg102) on the main screen"},
    {45, 1, 7, 43, 47, "Esc (msg101) on the main screen"},
    {56, 0, 18, 39, 41, "+"},
    {56, 0, 18, 45, 47, "-"},
    {56, 1, 18, 64, 70, "Enter (msg102)"},
    {56, 2, 18, 54, 58, "Esc (msg101)"},
    {67, 0, 19, 31, 35, "Esc (msg101)"},
    {68, 1, 20, 50, 56, "Enter (msg102)"},
    {68, 2, 20, 38, 42, "Esc (msg101)"},
    {78, 1, 18, 54, 56, "R"},
    {201, 0, 18, 22, 28, "Enter (msg102)"},
    {103, 2, 18, 22, 28, "Enter (msg102)"},
    {103, 2, 18, 57, 59, "R"},
};

// The lines print_message_lines shows, gathered the way it gathers them: at a
// line feed the line so far is printed, skip bytes are stepped over and the
// byte after them is taken without looking at it.
struct printed_lines {
    std::vector<std::string> lines;
    bool skipped_text = false;  // a stepped-over byte was not a line feed
};

printed_lines print_message_lines_of(const std::string& text, int skip, int line_count) {
    printed_lines out;
    std::string line;
    std::size_t i = 0;
    for (;;) {
        if (i >= text.size()) {
            if (!line.empty()) out.lines.push_back(line);
            return out;
        }
        if (text[i] == '\n') {
            out.lines.push_back(line);
            if (static_cast<int>(out.lines.size()) == line_count) return out;
            for (int s = 1; s < skip; ++s)
                if (i + s >= text.size() || text[i + s] != '\n') out.skipped_text = true;
            i += skip;
            line.clear();
            if (i >= text.size()) return out;
        }
        line += text[i++];
    }
}

std::vector<int> all_files() {
    std::vector<int> files;
    for (int n = 41; n <= 104; ++n) files.push_back(n);
    files.push_back(201);
    return files;
}

// The bytes of a shipped file as the program's text-mode read gives them.
std::string read_as_text(const std::string& path, std::string* raw) {
    std::ifstream in(path, std::ios::binary);
    *raw = std::string(std::istreambuf_iterator<char>(in), {});
    std::string text;
    for (std::size_t i = 0; i < raw->size(); ++i) {
        if ((*raw)[i] == '\r' && i + 1 < raw->size() && (*raw)[i + 1] == '\n') continue;
        if ((*raw)[i] == 26) break;
        text += (*raw)[i];
    }
    return text;
}

std::string shown(const std::string& s) { return "\"" + s + "\""; }

class ShippedMessages : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        folder = std::string(KX_BINARY_DIR) + "/messages/" + GetParam();
        headless::reset();
        host::set_current_dir(folder);
        // A key for each report of a missing file, so that one shows as a
        // failure below rather than as a loader stuck at its key wait.
        headless::keys(std::string(message_slots, ' '));
        load_messages();
    }
    std::string text(int file) { return message(file); }
    std::string folder;
};

TEST_P(ShippedMessages, EveryFileLoadsWholeWithoutAReport) {
    EXPECT_EQ(headless::stdout_text(), "") << "a message file is missing from " << folder;
    for (int file : all_files()) {
        SCOPED_TRACE("msg" + std::to_string(file));
        std::string raw;
        std::string expected = read_as_text(folder + "/msg" + std::to_string(file), &raw);
        EXPECT_LE(expected.size(), 249u);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            auto byte = static_cast<unsigned char>(raw[i]);
            EXPECT_NE(byte, 0) << "a zero byte ends the text early";
            EXPECT_NE(byte, 255) << "byte 255 ends the text early";
            EXPECT_NE(byte, 26) << "Ctrl+Z ends the file in text mode";
            if (byte == '\r') {
                EXPECT_TRUE(i + 1 < raw.size() && raw[i + 1] == '\n') << "a lone carriage return";
            }
            if (byte < 32 && byte != '\r' && byte != '\n') ADD_FAILURE() << "control byte " << int(byte);
        }
        EXPECT_EQ(text(file), expected) << "the slot does not hold the whole file";
        EXPECT_FALSE(text(file).empty());
    }
    EXPECT_STREQ(catalogue.message_table[64], message(79)) << "the two copies of msg79 differ";
}

TEST_P(ShippedMessages, EveryFileHasALayoutRule) {
    std::multiset<int> ruled;
    for (const auto& r : single_line_rules) ruled.insert(r.file);
    for (const auto& r : multi_line_rules) ruled.insert(r.file);
    for (int file : all_files()) EXPECT_EQ(ruled.count(file), 1u) << "msg" << file;
}

TEST_P(ShippedMessages, OneLineTextsFitTheirPlaces) {
    for (const auto& r : single_line_rules) {
        std::string t = text(r.file);
        SCOPED_TRACE("msg" + std::to_string(r.file) + " " + shown(t) + ": " + r.where);
        EXPECT_EQ(t.find('\n'), std::string::npos) << "a line feed would move the rest to the next row";
        EXPECT_LE(static_cast<int>(t.size()), r.columns);
    }
}

TEST_P(ShippedMessages, MultiLineTextsFitTheirPlaces) {
    for (const auto& r : multi_line_rules) {
        std::string t = text(r.file);
        SCOPED_TRACE("msg" + std::to_string(r.file) + " " + shown(t) + ": " + r.where);
        printed_lines p = print_message_lines_of(t, r.skip, r.line_count);
        EXPECT_GE(static_cast<int>(p.lines.size()), r.lines_needed);
        if (r.most_lines > 0) {
            printed_lines all = print_message_lines_of(t, r.skip, 1000);
            EXPECT_LE(static_cast<int>(all.lines.size()), r.most_lines);
        }
        EXPECT_FALSE(p.skipped_text) << "the byte stepped over after a line feed must be the empty line";
        for (const auto& line : p.lines) {
            EXPECT_EQ(line.find('\n'), std::string::npos) << "an empty line heads " << shown(line);
            EXPECT_LE(static_cast<int>(line.size()), r.columns) << shown(line);
            EXPECT_FALSE(line.empty()) << "an empty line is printed";
        }
    }
}

TEST_P(ShippedMessages, KeyCapsCoverOnlyBlanks) {
    for (const auto& r : key_cap_rules) {
        SCOPED_TRACE("msg" + std::to_string(r.file) + " line " + std::to_string(r.line) + ", cap " + r.cap);
        int skip = r.file == 78 ? 2 : 1;
        printed_lines p = print_message_lines_of(text(r.file), skip, 3);
        ASSERT_GT(static_cast<int>(p.lines.size()), r.line);
        const std::string& line = p.lines[r.line];
        std::string under;
        for (int col = r.first; col <= r.last; ++col) {
            std::size_t at = col - r.text_column;
            if (at < line.size()) under += line[at];
        }
        EXPECT_EQ(under.find_first_not_of(' '), std::string::npos)
            << shown(under) << " under the cap at columns " << r.first << " to " << r.last << " of "
            << shown(line);
    }
}

// The released look prints msg81 alone over the cell that the pressed look
// filled with msg80 on red, so msg81 must reach as far.
TEST_P(ShippedMessages, ReleasedButtonCoversPressedButton) {
    EXPECT_GE(text(81).size(), text(80).size()) << shown(text(81)) << " over " << shown(text(80));
}

// Going from the range help to the centring help, the joystick screen blanks
// parts of rows 21 and 23 and prints msg103 and its caps; whatever else the
// range help wrote on rows 21 to 23 would stay visible.
TEST_P(ShippedMessages, CentringHelpCoversRangeHelp) {
    // What the range help leaves on a row: text from a column (its blanks
    // look like the panel and do no harm), or a red key cap.
    struct old_piece {
        int column;
        std::string cells;
    };
    struct span {
        int first, last;
    };
    auto cap = [](int first, int last) { return old_piece{first, std::string(last - first + 1, '#')}; };
    auto from_18 = [](const std::string& s) { return span{18, 18 + static_cast<int>(s.size()) - 1}; };
    printed_lines range = print_message_lines_of(text(78), 2, 2);
    printed_lines centre = print_message_lines_of(text(103), 1, 3);
    ASSERT_EQ(range.lines.size(), 2u);
    ASSERT_EQ(centre.lines.size(), 3u);
    struct row_case {
        int row;
        std::vector<old_piece> range_help;
        std::vector<span> centring_help;
    };
    const std::vector<row_case> rows = {
        {21, {{18, range.lines[0]}}, {{24, 43}, {54, 73}, from_18(centre.lines[0])}},
        {22, {{18, text(201)}, cap(22, 28)}, {from_18(centre.lines[1])}},
        {23, {{18, range.lines[1]}, cap(54, 56)}, {{54, 73}, from_18(centre.lines[2]), {22, 28}, {57, 59}}},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        for (const auto& old : r.range_help) {
            for (std::size_t i = 0; i < old.cells.size(); ++i) {
                if (old.cells[i] == ' ') continue;
                int col = old.column + static_cast<int>(i);
                bool covered = false;
                for (const auto& s : r.centring_help) covered = covered || (col >= s.first && col <= s.last);
                EXPECT_TRUE(covered) << "row " << r.row << ", column " << col << " keeps the range help";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, ShippedMessages, testing::Values("fr", "en"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
