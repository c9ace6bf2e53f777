// The changed cells of a frame as terminal output.
#include "platform/host/frame_encoder.h"

#include <vector>

#include "platform/host/cp437.h"

namespace host {
namespace {

constexpr int rows = platform::screen_rows;
constexpr int cols = platform::screen_cols;

// The colours and brightness the terminal's pen is set to.
struct pen {
    bool known = false;
    int text = 0;
    int background = 0;
    bool bold = false;
};

class frame_writer {
  public:
    frame_writer(const terminal_caps& caps, std::string& out) : caps_(caps), out_(out) {}

    void move_to(int row, int col) {
        out_ += with_params(caps_.cup, row, col);
        row_ = row;
        col_ = col;
    }

    // Puts the cursor on (row, col), either by a move or, when it is already
    // a little way left of it on the same row, by writing the cells in
    // between again when they are unchanged, in the current colours, and
    // shorter than the move.
    void reach(int row, int col, const platform::cell* next, const platform::cell* previous) {
        if (row_ == row && col_ == col) return;
        if (row_ == row && col_ >= 0 && col_ < col && previous != nullptr && pen_.known) {
            std::string gap;
            bool fits = true;
            for (int c = col_; c < col && fits; ++c) {
                const platform::cell& cell = next[row * cols + c];
                fits = same_colours(cell.attr);
                gap += cp437_glyph_utf8(cell.code);
            }
            if (fits && gap.size() <= with_params(caps_.cup, row, col).size()) {
                out_ += gap;
                col_ = col;
                return;
            }
        }
        move_to(row, col);
    }

    void colours(unsigned char attr) {
        if (caps_.colours < 8 || caps_.setaf.empty() || same_colours(attr)) return;
        const int text = attr & 15;
        const int background = (attr >> 4) & 7;
        const bool bright = text >= 8;
        const bool many = caps_.colours >= 16;
        const bool want_bold = bright && !many;
        if (!pen_.known || (pen_.bold && !want_bold)) {
            out_ += caps_.sgr0;
            pen_ = pen{};
        }
        if (want_bold && !pen_.bold) out_ += caps_.bold;
        const int ansi_text = ansi_colour(text & 7) + (bright && many ? 8 : 0);
        if (!pen_.known || pen_.text != text) out_ += with_params(caps_.setaf, ansi_text);
        if (!pen_.known || pen_.background != background) {
            out_ += with_params(caps_.setab, ansi_colour(background));
        }
        pen_ = pen{true, text, background, want_bold};
    }

    void glyph(unsigned char code) {
        out_ += cp437_glyph_utf8(code);
        // After the last column the cursor's place differs between terminals.
        if (++col_ >= cols) row_ = col_ = -1;
    }

    // The terminal's bottom-right cell on a terminal that would scroll when
    // a glyph lands there: with the margins switched off, or else by writing
    // the glyph one cell to the left and inserting its left neighbour before
    // it. A terminal that can do neither keeps that one cell blank.
    void corner(const platform::cell& last, const platform::cell& left_of_last) {
        if (!caps_.rmam.empty() && !caps_.smam.empty()) {
            out_ += caps_.rmam;
            glyph(last.code);
            out_ += caps_.smam;
        } else if (!caps_.ich1.empty() || (!caps_.smir.empty() && !caps_.rmir.empty())) {
            move_to(rows - 1, cols - 2);
            glyph(last.code);
            move_to(rows - 1, cols - 2);
            colours(left_of_last.attr);
            if (!caps_.ich1.empty()) {
                out_ += caps_.ich1;
                glyph(left_of_last.code);
            } else {
                out_ += caps_.smir;
                glyph(left_of_last.code);
                out_ += caps_.rmir;
            }
        }
        row_ = col_ = -1;
    }

  private:
    bool same_colours(unsigned char attr) const {
        return pen_.known && pen_.text == (attr & 15) && pen_.background == ((attr >> 4) & 7);
    }

    const terminal_caps& caps_;
    std::string& out_;
    int row_ = -1;
    int col_ = -1;
    pen pen_;
};

bool same_cell(const platform::cell& a, const platform::cell& b) {
    return a.code == b.code && (a.attr & 0x7f) == (b.attr & 0x7f);
}

}  // namespace

int ansi_colour(int pc_colour) {
    static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[pc_colour & 7];
}

std::string encode_frame(const terminal_caps& caps, const platform::cell* previous,
                         const platform::cell* next, int terminal_rows, int terminal_cols) {
    std::string out;
    frame_writer writer(caps, out);
    const bool corner_scrolls =
        terminal_rows == rows && terminal_cols == cols && caps.auto_margins && !caps.late_wrap;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const int i = row * cols + col;
            if (previous != nullptr && same_cell(previous[i], next[i])) continue;
            writer.reach(row, col, next, previous);
            writer.colours(next[i].attr);
            if (corner_scrolls && i == rows * cols - 1) {
                writer.corner(next[i], next[i - 1]);
            } else {
                writer.glyph(next[i].code);
            }
        }
    }
    return out;
}

std::string encode_notice(const terminal_caps& caps, int terminal_rows, int terminal_cols) {
    std::string out = caps.sgr0 + caps.clear;
    if (terminal_rows <= 0 || terminal_cols <= 0) return out;
    const std::string first = "Please enlarge the terminal";
    const std::string second = "to " + std::to_string(cols) + " x " + std::to_string(rows) + " (now " +
                               std::to_string(terminal_cols) + " x " + std::to_string(terminal_rows) + ")";
    std::vector<std::string> lines;
    if (first.size() + 1 + second.size() <= static_cast<std::size_t>(terminal_cols)) {
        lines.push_back(first + " " + second);
    } else {
        lines.push_back(first.substr(0, terminal_cols));
        lines.push_back(second.substr(0, terminal_cols));
    }
    const int top = (terminal_rows - static_cast<int>(lines.size())) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int row = top + static_cast<int>(i);
        if (row < 0 || row >= terminal_rows) continue;
        out += with_params(caps.cup, row, (terminal_cols - static_cast<int>(lines[i].size())) / 2);
        out += lines[i];
    }
    return out;
}

}  // namespace host
