// Shared by the screen tests: small recognisable message texts, expected cells
// as tables, and whole-screen snapshots.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "setup/messages.h"
#include "tests/support/headless.h"

namespace screen_fixture {

inline void set_message(int file_number, const std::string& text) {
    int slot = message_slot(file_number);
    ASSERT_GE(slot, 0) << "msg" << file_number;
    ASSERT_LT(text.size(), static_cast<std::size_t>(message_slot_size));
    std::memset(catalogue.message_table[slot], 0, message_slot_size);
    std::memcpy(catalogue.message_table[slot], text.data(), text.size());
}

// Texts that are easy to find on the screen; each screen's tests add or
// replace the ones they look at.
inline void load_fixture_messages() {
    const std::vector<std::pair<int, std::string>> texts = {
        {41, "STATUS"},
        {42, "JOYSTICK"},
        {43, "SPEED"},
        {44, "HOTKEYS"},
        {45,
         "Footer-first-line-of-the-band-abcdefghijklmnopqrstuvwxyz-0123456789\n"
         "Second-line-ABCDEFGHIJKLMNOPQRSTUVWXYZ-abcdefghijklmnopqrstuvwxyz\n"},
        {54, "Probe"},
        {55, "Level"},
        {56, "Instructions-line-one-with-room-for-key-caps-here\nInstructions-two\nInstructions-three\n"},
        {68, "Hot-key-help-one\nHot-key-help-two\nHot-key-help-three\n"},
        {98, "Gauge-legend"},
        {99, "Subtitle"},
        {101, "Esc"},
        {102, "Enter"},
    };
    for (const auto& [n, text] : texts) set_message(n, text);
    for (int k = 1; k <= 10; ++k) set_message(56 + k, "Choice " + std::to_string(k));
}

// Every message file in the current directory, with the fixture texts, for
// tests that run the whole program (a missing file would wait for a key).
inline void write_fixture_message_files() {
    load_fixture_messages();
    std::vector<int> files;
    for (int n = 41; n <= 104; ++n) files.push_back(n);
    files.push_back(201);
    for (int n : files)
        headless::write_file(headless::current_dir() / ("msg" + std::to_string(n)), message(n));
    catalogue = message_catalogue{};
}

// A run of cells that must read `text` in one colour pair; a colour of -1 is
// not checked.
struct cells {
    int row;
    int col;
    std::string text;
    int fg;
    int bg;
};

inline std::string glyphs(int glyph, int count) {
    return std::string(static_cast<std::size_t>(count), static_cast<char>(glyph));
}

inline void expect_cells(const std::vector<cells>& table) {
    for (const auto& e : table) {
        for (std::size_t i = 0; i < e.text.size(); ++i) {
            int col = e.col + static_cast<int>(i);
            SCOPED_TRACE("row " + std::to_string(e.row) + ", column " + std::to_string(col));
            EXPECT_EQ(headless::glyph_at(e.row, col), static_cast<std::uint8_t>(e.text[i]));
            if (e.fg >= 0) {
                EXPECT_EQ(headless::text_colour_at(e.row, col), e.fg);
            }
            if (e.bg >= 0) {
                EXPECT_EQ(headless::background_at(e.row, col), e.bg);
            }
        }
    }
}

// Every background in a run of cells, whatever they hold.
inline void expect_background(int row, int first_col, int last_col, int bg) {
    for (int col = first_col; col <= last_col; ++col)
        EXPECT_EQ(headless::background_at(row, col), bg) << "row " << row << ", column " << col;
}

using snapshot = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

inline snapshot take_snapshot() {
    snapshot s;
    const platform::cell* c = platform::screen_cells();
    for (int i = 0; i < platform::screen_rows * platform::screen_cols; ++i)
        s.emplace_back(c[i].code, c[i].attr);
    return s;
}

// Two cells look the same: same glyph and background, and the same text
// colour unless both are blanks, whose text colour shows nowhere.
inline bool looks_same(std::pair<std::uint8_t, std::uint8_t> a, std::pair<std::uint8_t, std::uint8_t> b) {
    if (a.first != b.first) return false;
    if (a.first == ' ') return (a.second & 0x70) == (b.second & 0x70);
    return a.second == b.second;
}

// The cells that look different in two snapshots, as "row,column" for a
// failure message.
inline std::vector<std::string> differences(const snapshot& a, const snapshot& b) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (!looks_same(a[i], b[i]))
            out.push_back(std::to_string(i / platform::screen_cols + 1) + "," +
                          std::to_string(i % platform::screen_cols + 1));
    return out;
}

}  // namespace screen_fixture
