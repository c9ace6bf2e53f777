// What an 80 by 25 terminal shows, and a small terminal that builds it from
// the bytes a program sends: enough of ECMA-48 for what cardsetup and
// ncurses send to xterm, tmux, the Linux console and a VT100 (cursor
// addressing, erasing, repeat, insert, margins, SGR colours and attributes),
// so that the benchmarks can see which screens a session went through.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench {

constexpr int grid_rows = 25;
constexpr int grid_cols = 80;

struct grid_cell {
    char32_t ch = U' ';
    std::int8_t fg = -1;  // terminal colour number; -1: the default
    std::int8_t bg = -1;
    bool bold = false;
    bool reverse = false;
    bool underline = false;

    bool operator==(const grid_cell&) const = default;
    // Whether the two cells look the same (a blank shows no text colour and
    // no bold).
    bool looks_like(const grid_cell& other) const;
    bool blank() const { return ch == U' '; }
};

struct grid {
    std::vector<grid_cell> cells = std::vector<grid_cell>(grid_rows * grid_cols);
    grid_cell& at(int row, int col) { return cells[row * grid_cols + col]; }
    const grid_cell& at(int row, int col) const { return cells[row * grid_cols + col]; }
    bool operator==(const grid&) const = default;
    // The glyphs, one line a row, for a person to read.
    std::string text() const;
};

// Feeds bytes through a terminal of grid_rows by grid_cols cells.
class screen_emulator {
  public:
    // A terminal that ignores repeat (CSI n b) rather than doing it; one
    // that never answers the cursor report request (CSI 6 n).
    bool repeats = true;
    bool reports = true;

    void feed(const std::string& bytes);
    const grid& screen() const { return screen_; }
    // What the terminal answered since the last call (cursor reports), for
    // the program to read.
    std::string take_answers() { return std::exchange(answers_, {}); }

  private:
    void print(char32_t ch);
    void csi(char final, const std::string& params);
    void sgr(const std::vector<int>& params);
    void erase(int row, int from, int to);
    void line_feed();

    grid screen_;
    grid_cell pen_;
    int row_ = 0, col_ = 0;
    bool pending_wrap_ = false;
    bool autowrap_ = true;
    bool insert_ = false;
    char32_t last_ = U' ';
    std::string answers_;
    int saved_row_ = 0, saved_col_ = 0;
    // The parser between calls.
    int state_ = 0;
    std::string seq_;
    char32_t utf8_ = 0;
    int utf8_left_ = 0;
};

// Feeds the terminal the bytes that came from the program on fd and writes
// back what the terminal answers.
void feed_answering(screen_emulator& terminal, int fd, const std::string& bytes);

bool write_grids(const std::string& file, const std::vector<grid>& grids);
bool read_grids(const std::string& file, std::vector<grid>& grids);

}  // namespace bench
