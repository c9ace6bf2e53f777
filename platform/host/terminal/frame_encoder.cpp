// The changed cells of a frame as terminal output.
#include "platform/host/terminal/frame_encoder.h"

#include <algorithm>
#include <vector>

#include "platform/host/terminal/cp437.h"
#include "screen/monochrome.h"

namespace host {
namespace {

constexpr int rows = platform::screen_rows;
constexpr int cols = platform::screen_cols;

bool is_blank(const platform::cell& cell) { return cell.code == 0 || cell.code == ' ' || cell.code == 255; }

// How a cell looks on the terminal: its colours, or on a terminal without
// colours the attributes that stand for them.
struct look {
    int text = -1;
    int background = -1;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
};

bool in_colour(const terminal_caps& caps) {
    return caps.colours >= 8 && !caps.setaf.empty() && !caps.setab.empty();
}

look look_of(const terminal_caps& caps, unsigned char attr) {
    look l;
    const int text = attr & 15;
    const int background = (attr >> 4) & 7;
    if (in_colour(caps)) {
        l.text = text;
        l.background = background;
        l.bold = text >= 8 && caps.colours < 16 && !caps.bold.empty();
    } else {
        // attr is a monochrome attribute here (mono::cell_of); a terminal
        // without reverse underlines what would be reversed.
        const bool reversed = mono::is_reverse(attr);
        l.reverse = reversed && !caps.rev.empty();
        l.underline = (mono::is_underline(attr) || (reversed && caps.rev.empty())) && !caps.smul.empty();
        l.bold = mono::is_intense(attr) && !caps.bold.empty();
    }
    return l;
}

// The frame as a terminal without colours shows it.
std::vector<platform::cell> monochrome_frame(const platform::cell* frame) {
    std::vector<platform::cell> out(rows * cols);
    mono::cells_of(frame, out.data(), rows * cols);
    return out;
}

// Whether two cells look the same: the glyph, and what of the colours shows
// (a blank shows no text colour and no bold).
bool same_look(const terminal_caps& caps, const platform::cell& a, const platform::cell& b) {
    if (a.code == b.code && (a.attr & 0x7f) == (b.attr & 0x7f)) return true;  // the common case, at once
    const bool blank = is_blank(a);
    if (blank != is_blank(b) || (!blank && a.code != b.code)) return false;
    const look x = look_of(caps, a.attr), y = look_of(caps, b.attr);
    if (x.background != y.background || x.reverse != y.reverse || x.underline != y.underline) return false;
    return blank || (x.text == y.text && x.bold == y.bold);
}

class frame_writer {
  public:
    frame_writer(const terminal_caps& caps, std::string& out, terminal_state& state)
        : caps_(caps), out_(out), s_(state) {}

    std::string move_bytes(int row, int col) const { return with_params(caps_.cup, row, col); }

    void move_to(int row, int col) {
        out_ += move_bytes(row, col);
        s_.row = row;
        s_.col = col;
    }

    bool at(int row, int col) const { return s_.row == row && s_.col == col; }

    // Puts the cursor on (row, col), either by a move or, when it is already
    // a little way left of it on the same row, by writing the cells in
    // between again when they are unchanged, look the same in the current
    // pen, and are shorter than the move.
    void reach(int row, int col, const platform::cell* next, const platform::cell* previous) {
        if (at(row, col)) return;
        if (s_.row == row && s_.col >= 0 && s_.col < col && previous != nullptr && s_.pen_known) {
            std::string gap;
            bool fits = true;
            const std::size_t limit = move_bytes(row, col).size();
            for (int c = s_.col; c < col && fits; ++c) {
                const platform::cell& cell = next[row * cols + c];
                fits = pen_fits(look_of(caps_, cell.attr), is_blank(cell));
                gap += cp437_glyph_utf8(cell.code);
                fits = fits && gap.size() <= limit;
            }
            if (fits) {
                out_ += gap;
                s_.col = col;
                return;
            }
        }
        move_to(row, col);
    }

    // Whether the pen in force draws a cell of that look.
    bool pen_fits(const look& want, bool blank) const {
        if (!s_.pen_known) return false;
        if (s_.background != want.background || s_.reverse != want.reverse || s_.underline != want.underline)
            return false;
        return blank || (s_.text == want.text && s_.bold == want.bold);
    }

    void pen(const look& want, bool blank) {
        if (pen_fits(want, blank)) return;
        const bool must_reset = !s_.pen_known || (s_.reverse && !want.reverse) ||
                                (s_.underline && !want.underline) || (s_.bold && !want.bold && !blank);
        if (must_reset) {
            out_ += caps_.sgr0;
            s_.pen_known = true;
            s_.text = s_.background = -1;
            s_.bold = s_.reverse = s_.underline = false;
        }
        if (want.reverse && !s_.reverse) out_ += caps_.rev;
        if (want.underline && !s_.underline) out_ += caps_.smul;
        if (want.bold && !s_.bold && !blank) {
            out_ += caps_.bold;
            s_.bold = true;
        }
        s_.reverse = want.reverse;
        s_.underline = want.underline;
        if (want.text >= 0 && !blank && s_.text != want.text) {
            out_ += with_params(caps_.setaf,
                                ansi_colour(want.text & 7) + (want.text >= 8 && caps_.colours >= 16 ? 8 : 0));
            s_.text = want.text;
        }
        if (want.background >= 0 && s_.background != want.background) {
            out_ += with_params(caps_.setab, ansi_colour(want.background));
            s_.background = want.background;
        }
    }

    void glyph(unsigned char code) {
        out_ += cp437_glyph_utf8(code);
        // After the last column the cursor's place differs between terminals.
        if (++s_.col >= cols) s_.row = s_.col = -1;
    }

    void raw(const std::string& bytes) { out_ += bytes; }

    // The terminal's bottom-right cell on a terminal that would scroll when
    // a glyph lands there: with the margins switched off, or else by writing
    // the glyph one cell to the left and inserting its left neighbour before
    // it. A terminal that can do neither keeps that one cell as it was.
    void corner(const platform::cell& last, const platform::cell& left_of_last) {
        if (!caps_.rmam.empty() && !caps_.smam.empty()) {
            out_ += caps_.rmam;
            glyph(last.code);
            out_ += caps_.smam;
        } else if (!caps_.ich1.empty() || (!caps_.smir.empty() && !caps_.rmir.empty())) {
            move_to(rows - 1, cols - 2);
            glyph(last.code);
            move_to(rows - 1, cols - 2);
            pen(look_of(caps_, left_of_last.attr), is_blank(left_of_last));
            if (!caps_.ich1.empty()) {
                out_ += caps_.ich1;
                glyph(left_of_last.code);
            } else {
                out_ += caps_.smir;
                glyph(left_of_last.code);
                out_ += caps_.rmir;
            }
        }
        s_.row = s_.col = -1;
    }

  private:
    const terminal_caps& caps_;
    std::string& out_;
    terminal_state& s_;
};

}  // namespace

int ansi_colour(int pc_colour) {
    static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[pc_colour & 7];
}

std::string encode_frame(const terminal_caps& caps, const platform::cell* previous,
                         const platform::cell* next, int terminal_rows, int terminal_cols,
                         terminal_state& state) {
    const bool colour = in_colour(caps);
    std::vector<platform::cell> mono_previous, mono_next;
    if (!colour) {
        if (previous != nullptr) {
            mono_previous = monochrome_frame(previous);
            previous = mono_previous.data();
        }
        mono_next = monochrome_frame(next);
        next = mono_next.data();
    }
    std::string out;
    frame_writer writer(caps, out, state);
    const bool corner_scrolls =
        terminal_rows == rows && terminal_cols == cols && caps.auto_margins && !caps.late_wrap;
    auto changed = [&](int i) { return previous == nullptr || !same_look(caps, previous[i], next[i]); };
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            const int i = row * cols + col;
            if (!changed(i)) continue;
            const platform::cell& cell = next[i];
            const look want = look_of(caps, cell.attr);

            if (is_blank(cell)) {
                // A run of blanks of one look from here, and the last changed
                // cell in it.
                int end = col + 1, last_changed = col;
                while (end < cols && is_blank(next[row * cols + end]) &&
                       same_look(caps, next[row * cols + end], cell)) {
                    if (changed(row * cols + end)) last_changed = end;
                    ++end;
                }
                const bool plain = !want.reverse && !want.underline;
                const bool erases = colour ? caps.bce : plain;
                const int count = last_changed - col + 1;
                const bool to_line_end = end == cols && terminal_cols == cols && !caps.el.empty();
                std::string erase;
                bool later_change = false;
                if (erases) {
                    for (int c = last_changed + 1; c < cols && !later_change; ++c)
                        later_change = changed(row * cols + c);
                    if (to_line_end) {
                        erase = caps.el;
                    } else if (!caps.ech.empty()) {
                        erase = with_params(caps.ech, count);
                        if (later_change) erase += writer.move_bytes(row, last_changed + 1);
                    }
                }
                const bool corner_in_run = corner_scrolls && row == rows - 1 && last_changed == cols - 1;
                if (!erase.empty() && (erase.size() < static_cast<std::size_t>(count) || corner_in_run)) {
                    writer.reach(row, col, next, previous);
                    writer.pen(want, true);
                    if (to_line_end) {
                        writer.raw(caps.el);
                        break;  // the rest of the row is blank and done
                    }
                    writer.raw(with_params(caps.ech, count));
                    col = last_changed;
                    continue;
                }
            }

            writer.reach(row, col, next, previous);
            writer.pen(want, is_blank(cell));
            if (corner_scrolls && i == rows * cols - 1) {
                writer.corner(cell, next[i - 1]);
            } else {
                writer.glyph(cell.code);
            }
        }
    }
    return out;
}

std::string encode_frame(const terminal_caps& caps, const platform::cell* previous,
                         const platform::cell* next, int terminal_rows, int terminal_cols) {
    terminal_state state;
    return encode_frame(caps, previous, next, terminal_rows, terminal_cols, state);
}

std::string encode_cursor(const terminal_caps& caps, terminal_state& state, bool shown, int row, int col) {
    std::string out;
    if (shown) {
        if (state.row != row || state.col != col) {
            out += with_params(caps.cup, row, col);
            state.row = row;
            state.col = col;
        }
        if (state.cursor_visible != 1) out += caps.cnorm;
        state.cursor_visible = 1;
    } else {
        if (state.cursor_visible != 0) out += caps.civis;
        state.cursor_visible = 0;
    }
    return out;
}

std::string encode_notice(const terminal_caps& caps, int terminal_rows, int terminal_cols) {
    std::string out = caps.sgr0 + caps.clear;
    if (terminal_rows <= 0 || terminal_cols <= 0) return out;
    // The notice is folded between these pieces, which never split, so that
    // the two sizes stay whole down to 10 columns ("(now" goes apart from
    // its size only where the two do not fit on one line); where there are
    // too few rows, the lines with the sizes are the ones kept.
    std::vector<std::string> pieces = {"Please", "enlarge", "the", "terminal",
                                       "to " + std::to_string(cols) + " x " + std::to_string(rows)};
    const std::string now = std::to_string(terminal_cols) + " x " + std::to_string(terminal_rows) + ")";
    if (5 + now.size() <= static_cast<std::size_t>(terminal_cols))
        pieces.push_back("(now " + now);
    else
        pieces.insert(pieces.end(), {"(now", now});
    std::vector<std::string> lines;
    for (const std::string& piece : pieces) {
        if (!lines.empty() &&
            lines.back().size() + 1 + piece.size() <= static_cast<std::size_t>(terminal_cols))
            lines.back() += " " + piece;
        else
            lines.push_back(piece.substr(0, terminal_cols));
    }
    const int shown = std::min(static_cast<int>(lines.size()), terminal_rows);
    const int first = static_cast<int>(lines.size()) - shown;
    const int top = (terminal_rows - shown) / 2;
    for (int i = 0; i < shown; ++i) {
        const std::string& line = lines[first + i];
        out += with_params(caps.cup, top + i, (terminal_cols - static_cast<int>(line.size())) / 2);
        out += line;
    }
    return out;
}

}  // namespace host
