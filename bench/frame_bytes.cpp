// Bytes sent to the terminal, and the time to work them out: one changed
// 32-cell segment of a row against a full redraw of a typical screen, and the
// redraw of a terminal of unknown picture that every start sends (a clear in
// the best background and the cells on it).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/terminal/frame_encoder.h"

namespace {

using platform::cell;
using platform::make_attr;
constexpr int rows = platform::screen_rows;
constexpr int cols = platform::screen_cols;

// Aborts when the terminfo entry can't be loaded, since the byte counts mean something only for
// that terminal's capabilities.
host::terminal_caps xterm_caps() {
    if (!host::terminfo_load("xterm-256color", -1)) std::abort();
    return host::caps_from_terminfo();
}

// Row and col count from 1, so row 2, col 28 lands at index cols + 27. Text past the right edge is
// cut off; the row isn't checked, so callers must keep it within 1 to rows.
void put(std::vector<cell>& frame, int row, int col, const char* text, u8 attr) {
    for (int i = 0; text[i] != 0 && col + i <= cols; ++i)
        frame[(row - 1) * cols + col - 1 + i] = {u8(text[i]), attr};
}

// A blue screen with a double frame, a shadowed panel, a menu with one item
// highlighted and a footer, in several colours.
std::vector<cell> typical_screen() {
    std::vector<cell> frame(rows * cols, cell{' ', make_attr(7, 1)});
    const u8 border = make_attr(15, 1);
    for (int c = 1; c <= cols; ++c) {
        frame[c - 1] = {205, border};
        frame[(rows - 4) * cols + c - 1] = {205, border};
    }
    for (int r = 1; r <= rows - 3; ++r) {
        frame[(r - 1) * cols] = {186, border};
        frame[(r - 1) * cols + cols - 1] = {186, border};
    }
    // The top corners come after both loops, because the side loop also writes row 1.
    frame[0] = {201, border};
    frame[cols - 1] = {187, border};
    put(frame, 2, 28, "Card set-up and test", make_attr(14, 1));
    for (int r = 6; r <= 14; ++r) {
        for (int c = 20; c <= 60; ++c) frame[(r - 1) * cols + c - 1] = {' ', make_attr(0, 7)};
        // Index 60 is column 61, one past the panel's last column, so the shadow falls just
        // outside it.
        frame[(r - 1) * cols + 60] = {219, make_attr(8, 1)};
    }
    const char* items[] = {"1  Adapter status", "2  Joystick test", "3  Speed adjustment",
                           "4  Hot-key selection"};
    for (int i = 0; i < 4; ++i)
        put(frame, 8 + 2 * i, 26, items[i], i == 0 ? make_attr(15, 4) : make_attr(0, 7));
    put(frame, 23, 7, "Up/Down: choose   Enter: open   Esc: leave", make_attr(11, 1));
    // The space after \x82 ends the hex escape; a digit straight after it would be read as part of
    // the number.
    put(frame, 24, 7, "Level \x82 5   Joystick A: 40 40", make_attr(10, 1));
    return frame;
}

void RowSegmentChanged(benchmark::State& state) {
    const auto caps = xterm_caps();
    const auto before = typical_screen();
    auto after = before;
    // Row 18 from 0 lies below the panel and holds only blanks in these columns, so all 32 cells
    // change in both glyph and colour.
    for (int c = 24; c < 24 + 32; ++c) after[18 * cols + c] = {'#', make_attr(12, 1)};
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Neither frame is updated in the loop, so each iteration encodes the same difference.
        const std::string out = host::encode_frame(caps, before.data(), after.data(), rows, cols);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // A plain counter: the report shows the last iteration's size, not a sum or a rate.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(RowSegmentChanged);

void FullRedraw(benchmark::State& state) {
    const auto caps = xterm_caps();
    const auto screen = typical_screen();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Null takes the place of the earlier frame, so no cell can be skipped as unchanged.
        const std::string out = host::encode_frame(caps, nullptr, screen.data(), rows, cols);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(FullRedraw);

void RedrawAfterClear(benchmark::State& state) {
    const auto caps = xterm_caps();
    const auto screen = typical_screen();
    std::size_t bytes = 0;
    for (auto _ : state) {
        host::terminal_state terminal;
        const std::string out = host::encode_redraw(caps, screen.data(), rows, cols, terminal);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(RedrawAfterClear);

}  // namespace
