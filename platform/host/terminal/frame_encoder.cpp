// The changed cells of a frame as terminal output.
#include "platform/host/terminal/frame_encoder.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "screen/monochrome.h"

namespace host {
namespace {

constexpr int rows = platform::screen_rows;
constexpr int cols = platform::screen_cols;

bool is_blank(unsigned char code) { return code == 0 || code == ' ' || code == 255; }

// How a cell looks on the terminal: its colours (PC numbers, the
// background up to 15 where a full block lends it its colour), or on a
// terminal without colours the attributes that stand for them.
struct look {
    signed char text = -1;
    signed char background = -1;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
    bool operator==(const look&) const = default;
};

// A cell as the terminal is to show it: the glyph (a space for every blank)
// and its look, of which a blank keeps only what shows (no text colour, no
// bold). Two cells look the same exactly when their faces are equal.
struct face {
    unsigned char code = ' ';
    look l;
    bool blank() const { return code == ' '; }
    bool operator==(const face&) const = default;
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

constexpr unsigned char full_block = 219, lower_half = 220, upper_half = 223;

// The face of a cell (in colour, or a monochrome cell on a terminal without
// colours). A full block in text colour F looks like a blank on background
// F, and a half block whose halves have one colour like a blank on it: sent
// so (one byte for three, and no gaps between rows where the font's blocks
// do not fill the cell) wherever the terminal has F as a background. On a
// terminal of 8 colours a bright F has none and keeps the glyph. A block
// that the terminal cannot draw (glyph_set::kind::block) is a blank in its
// text colour in any case, its dark twin where F is not a background, and
// without colours the reverse of its cell.
face face_of(const terminal_caps& caps, bool colour, platform::cell cell) {
    face f;
    f.l = look_of(caps, cell.attr);
    const int text = cell.attr & 15, background = (cell.attr >> 4) & 7;
    const bool no_glyph = caps.glyphs.of[cell.code].how == glyph_set::kind::block;
    if (colour && (cell.code == full_block || no_glyph ||
                   (cell.code >= lower_half && cell.code <= upper_half && text == background))) {
        if (text < 8 || caps.colours >= 16) {
            f.l.background = text;
            cell.code = ' ';
        } else if (no_glyph) {
            f.l.background = text & 7;
            cell.code = ' ';
        }
    } else if (!colour && no_glyph) {
        if (!caps.rev.empty()) f.l.reverse = !f.l.reverse;
        cell.code = ' ';
    }
    if (is_blank(cell.code)) {
        f.l.text = -1;
        f.l.bold = false;
    } else {
        f.code = cell.code;
    }
    return f;
}

// The faces of a frame (nullptr: none); where `known` is given, its faces
// stand for the cells of `known_cells` that are equal to the frame's.
std::vector<face> faces_of(const terminal_caps& caps, const platform::cell* frame,
                           const platform::cell* known_cells = nullptr,
                           const std::vector<face>* known = nullptr) {
    std::vector<face> out;
    if (frame == nullptr) return out;
    const bool colour = in_colour(caps);
    if (known != nullptr) {
        out = *known;
        for (int i = 0; i < rows * cols; ++i)
            if (frame[i].code != known_cells[i].code || frame[i].attr != known_cells[i].attr)
                out[i] = face_of(caps, colour, colour ? frame[i] : mono::cell_of(frame[i]));
        return out;
    }
    out.resize(rows * cols);
    platform::cell mono_cells[rows * cols];
    if (!colour) {
        mono::cells_of(frame, mono_cells, rows * cols);
        frame = mono_cells;
    }
    for (int i = 0; i < rows * cols; ++i) out[i] = face_of(caps, colour, frame[i]);
    return out;
}

// The terminal's colour number of a PC colour up to 15 as a background
// (bright ones only where it has 16 colours).
int background_colour(int pc_colour) { return ansi_colour(pc_colour & 7) + (pc_colour >= 8 ? 8 : 0); }

// The pen's changes as one SGR sequence where the terminal's capabilities
// are SGR sequences (ESC [ parameters m), as on every ECMA-48 terminal:
// "\e[0m\e[37m\e[44m" becomes "\e[0;37;44m". Other sequences among them
// (the character set that xterm's sgr0 selects, a shift-in) come first, as
// they are independent of the pen; anything else is sent as it is.
std::string one_sgr(const std::string& bytes) {
    std::string others, params;
    int count = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const char c = bytes[i];
        if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < bytes.size() &&
                   (std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'))
                ++j;
            if (j >= bytes.size() || bytes[j] != 'm') return bytes;
            const std::string p = bytes.substr(i + 2, j - i - 2);
            params += (count++ > 0 ? ";" : "") + (p.empty() ? std::string("0") : p);
            i = j + 1;
        } else if (c == '\x1b' && i + 2 < bytes.size() && (bytes[i + 1] == '(' || bytes[i + 1] == ')')) {
            others.append(bytes, i, 3);
            i += 3;
        } else if (c == '\x0e' || c == '\x0f') {
            others += c;
            ++i;
        } else {
            return bytes;
        }
    }
    if (count < 2) return bytes;
    return others + "\x1b[" + params + "m";
}

// Whether rep may repeat the glyph of that code: only a printable ASCII
// character (codes 32 to 126 are ASCII's own, whatever the terminal's
// character set), which is all that many terminals repeat (others show the
// first glyph of a run of box lines and gaps after it).
bool repeatable(const terminal_caps& caps, unsigned char code) {
    return !caps.rep.empty() && code >= 0x20 && code < 0x7f;
}

// The bytes that repeat the glyph just written n more times (rep), or "" when
// the terminal has no rep that takes the glyph as its first parameter.
std::string repeat_bytes(const terminal_caps& caps, int n) {
    if (caps.rep.empty() || n < 1) return {};
    const std::string expanded = with_params(caps.rep, 'X', n + 1);
    if (expanded.size() < 2 || expanded[0] != 'X' || expanded.find('X', 1) != std::string::npos) return {};
    return expanded.substr(1);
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

    // The bytes that put the cursor on (row, col) from (row, from) (from < 0:
    // from where it is), either a move or, when it is a little way left of
    // it on the same row, the cells in between written again when they are
    // unchanged, look the same in the current pen, and are shorter than the
    // move.
    std::string reach_bytes(int row, int col, const face* next, bool previous_known, int from = -1) const {
        const int at_row = from >= 0 ? row : s_.row, at_col = from >= 0 ? from : s_.col;
        if (at_row == row && at_col == col) return {};
        std::string move = move_bytes(row, col);
        if (at_row == row && at_col >= 0 && at_col < col && previous_known && s_.pen_known) {
            std::string gap;
            bool fits = true;
            const std::size_t limit = move.size();
            for (int c = at_col; c < col && fits; ++c) {
                const face& f = next[row * cols + c];
                fits = pen_fits(f.l, f.blank()) && charset_fits(f.code);
                gap += caps_.glyphs.of[f.code].bytes;
                fits = fits && gap.size() <= limit;
            }
            if (fits) return gap;
        }
        return move;
    }

    void reach(int row, int col, const face* next, bool previous_known) {
        out_ += reach_bytes(row, col, next, previous_known);
        s_.row = row;
        s_.col = col;
    }

    // Whether the character set in force draws the code's glyph.
    bool charset_fits(unsigned char code) const {
        return !caps_.glyphs.uses_alternate ||
               s_.alternate == (caps_.glyphs.of[code].how == glyph_set::kind::alternate ? 1 : 0);
    }

    // After sgr0: the alternate character set is off where sgr0 holds
    // rmacs (xterm's, the Linux console's, tmux's); elsewhere it may or may
    // not have switched it off (ansi's SGR 10 does, st's SGR 0 does not), so
    // the next glyph says which set it needs.
    void after_sgr0() {
        if (caps_.glyphs.uses_alternate)
            s_.alternate = caps_.sgr0.find(caps_.glyphs.rmacs) != std::string::npos ? 0 : -1;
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
        std::string change;
        set_pen(want, blank, change);
        out_ += one_sgr(change);
    }

    // The pen of a clear in that background (-1: the terminal's own), which
    // fills the screen with it where the terminal erases in the current
    // background.
    void clear_pen(int background) {
        look want;
        want.background = background;
        if (background < 0 && !(s_.pen_known && s_.background < 0 && !s_.reverse && !s_.underline)) {
            out_ += caps_.sgr0;
            after_sgr0();
            s_.pen_known = true;
            s_.text = s_.background = -1;
            s_.bold = s_.reverse = s_.underline = false;
        }
        pen(want, true);
    }

    // The capabilities that bring the pen to draw `want`, on out.
    void set_pen(const look& want, bool blank, std::string& out) {
        const bool must_reset = !s_.pen_known || (s_.reverse && !want.reverse) ||
                                (s_.underline && !want.underline) || (s_.bold && !want.bold && !blank);
        if (must_reset) {
            out += caps_.sgr0;
            after_sgr0();
            s_.pen_known = true;
            s_.text = s_.background = -1;
            s_.bold = s_.reverse = s_.underline = false;
        }
        if (want.reverse && !s_.reverse) out += caps_.rev;
        if (want.underline && !s_.underline) out += caps_.smul;
        if (want.bold && !s_.bold && !blank) {
            out += caps_.bold;
            s_.bold = true;
        }
        s_.reverse = want.reverse;
        s_.underline = want.underline;
        if (want.text >= 0 && !blank && s_.text != want.text) {
            out += with_params(caps_.setaf,
                               ansi_colour(want.text & 7) + (want.text >= 8 && caps_.colours >= 16 ? 8 : 0));
            s_.text = want.text;
        }
        if (want.background >= 0 && s_.background != want.background) {
            out += with_params(caps_.setab, background_colour(want.background));
            s_.background = want.background;
        }
    }

    void glyph(unsigned char code) {
        const glyph_set::glyph& g = caps_.glyphs.of[code];
        if (!charset_fits(code)) {
            const bool alternate = g.how == glyph_set::kind::alternate;
            out_ += alternate ? caps_.glyphs.smacs : caps_.glyphs.rmacs;
            s_.alternate = alternate ? 1 : 0;
        }
        out_ += g.bytes;
        // After the last column the cursor's place differs between terminals.
        if (++s_.col >= cols) s_.row = s_.col = -1;
    }

    void raw(const std::string& bytes) { out_ += bytes; }

    // The glyph, and n - 1 more of it by rep where it may be repeated and
    // that is shorter.
    void glyphs(unsigned char code, int n) {
        glyph(code);
        if (n < 2) return;
        const std::string again = repeatable(caps_, code) ? repeat_bytes(caps_, n - 1) : std::string{};
        const std::string& one = caps_.glyphs.of[code].bytes;
        if (!again.empty() && again.size() < one.size() * static_cast<std::size_t>(n - 1)) {
            out_ += again;
            s_.col += n - 1;
            if (s_.col >= cols) s_.row = s_.col = -1;
        } else {
            for (int i = 1; i < n; ++i) glyph(code);
        }
    }

    // The terminal's bottom-right cell on a terminal that would scroll when
    // a glyph lands there: with the margins switched off, or else by writing
    // the glyph one cell to the left and inserting its left neighbour before
    // it. A terminal that can do neither keeps that one cell as it was.
    void corner(const face& last, const face& left_of_last) {
        if (!caps_.rmam.empty() && !caps_.smam.empty()) {
            out_ += caps_.rmam;
            glyph(last.code);
            out_ += caps_.smam;
        } else if (!caps_.ich1.empty() || (!caps_.smir.empty() && !caps_.rmir.empty())) {
            move_to(rows - 1, cols - 2);
            glyph(last.code);
            move_to(rows - 1, cols - 2);
            pen(left_of_last.l, left_of_last.blank());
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

// The bytes that change the terminal from showing the faces `previous`
// (nullptr: an unknown picture, every cell sent) to showing `next`; given
// up, part-way, once they reach `limit` bytes.
std::string encode_faces(const terminal_caps& caps, const face* previous, const face* next, int terminal_rows,
                         int terminal_cols, terminal_state& state, std::size_t limit = SIZE_MAX) {
    const bool colour = in_colour(caps);
    std::string out;
    frame_writer writer(caps, out, state);
    const bool corner_scrolls =
        terminal_rows == rows && terminal_cols == cols && caps.auto_margins && !caps.late_wrap;
    auto changed = [&](int i) { return previous == nullptr || !(previous[i] == next[i]); };
    for (int row = 0; row < rows && out.size() < limit; ++row) {
        for (int col = 0; col < cols; ++col) {
            const int i = row * cols + col;
            if (!changed(i)) continue;
            const face& cell = next[i];
            const look& want = cell.l;

            if (cell.blank()) {
                // A run of blanks of one look from here, and the last changed
                // cell in it.
                int end = col + 1, last_changed = col;
                while (end < cols && next[row * cols + end] == cell) {
                    if (changed(row * cols + end)) last_changed = end;
                    ++end;
                }
                const bool plain = !want.reverse && !want.underline;
                const bool erases = colour ? caps.bce : plain;
                const int count = last_changed - col + 1;
                const bool to_line_end = end == cols && terminal_cols == cols && !caps.el.empty();
                const bool corner_in_run = corner_scrolls && row == rows - 1 && last_changed == cols - 1;
                if (erases && to_line_end &&
                    (caps.el.size() < static_cast<std::size_t>(count) || corner_in_run)) {
                    writer.reach(row, col, next, previous != nullptr);
                    writer.pen(want, true);
                    writer.raw(caps.el);
                    break;  // the rest of the row is blank and done
                }
                if (erases && !caps.ech.empty()) {
                    // Erasing leaves the cursor where it was, writing the
                    // blanks moves it on: which of the two is shorter with the
                    // way on to the row's next change.
                    writer.reach(row, col, next, previous != nullptr);
                    writer.pen(want, true);
                    int next_change = -1;
                    for (int c = last_changed + 1; c < cols && next_change < 0; ++c)
                        if (changed(row * cols + c)) next_change = c;
                    const std::string erase = with_params(caps.ech, count);
                    const std::string again = repeat_bytes(caps, count - 1);
                    std::size_t written = again.empty() || again.size() >= static_cast<std::size_t>(count - 1)
                                              ? static_cast<std::size_t>(count)
                                              : 1 + again.size();
                    std::size_t erased = erase.size();
                    if (next_change >= 0) {
                        erased += writer.reach_bytes(row, next_change, next, previous != nullptr, col).size();
                        written +=
                            writer.reach_bytes(row, next_change, next, previous != nullptr, col + count)
                                .size();
                    }
                    if (erased < written || corner_in_run) {
                        writer.raw(erase);
                        col = last_changed;
                        continue;
                    }
                }
            }

            writer.reach(row, col, next, previous != nullptr);
            writer.pen(want, cell.blank());
            if (corner_scrolls && i == rows * cols - 1) {
                writer.corner(cell, next[i - 1]);
                continue;
            }
            // A run of this face, up to its last changed cell (never the
            // bottom-right cell where that would scroll), for rep.
            int run = 1;
            if (repeatable(caps, cell.code)) {
                const int limit = corner_scrolls && row == rows - 1 ? cols - 1 : cols;
                for (int c = col + 1, same = 1; c < limit; ++c, ++same) {
                    if (!(next[row * cols + c] == cell)) break;
                    if (changed(row * cols + c)) run = same + 1;
                }
            }
            writer.glyphs(cell.code, run);
            col += run - 1;
        }
    }
    return out;
}

// A lower bound of the bytes that draw `next` on a cleared screen: a byte
// for each run of glyphs of one face that rep may draw, one for every other
// glyph, and the clear.
std::size_t least_after_clear(const terminal_caps& caps, const std::vector<face>& next) {
    std::size_t bytes = caps.clear.size();
    for (int i = 0; i < rows * cols; ++i)
        if (!next[i].blank() &&
            (i % cols == 0 || !(next[i - 1] == next[i]) || !repeatable(caps, next[i].code)))
            ++bytes;
    return bytes;
}

// The bytes that clear the terminal in the cheapest background and draw
// `next` on it, from the state `from`: into `best` and `state` when shorter
// than `best` (or whatever its length, when `must`).
void cheapest_clear(const terminal_caps& caps, const std::vector<face>& next, int terminal_rows,
                    int terminal_cols, const terminal_state& from, std::string& best, terminal_state& state,
                    bool must = false) {
    // A clear fills the whole terminal: in a colour only where the terminal
    // erases in the current background and is no larger than the display.
    // The backgrounds of most blanks come first: the clear that leaves the
    // fewest cells is likely the shortest, and the others stop once longer.
    int blanks[17] = {};  // by background + 1
    for (const face& f : next)
        if (f.blank()) ++blanks[f.l.background + 1];
    std::vector<int> backgrounds = {-1};
    if (in_colour(caps) && caps.bce && terminal_rows == rows && terminal_cols == cols)
        for (int background = 0; background < 16; ++background)
            if (blanks[background + 1] > 0) backgrounds.push_back(background);
    std::stable_sort(backgrounds.begin(), backgrounds.end(),
                     [&](int a, int b) { return blanks[a + 1] > blanks[b + 1]; });
    std::vector<face> cleared(rows * cols);
    for (int background : backgrounds) {
        terminal_state s = from;
        std::string bytes;
        frame_writer writer(caps, bytes, s);
        writer.clear_pen(background);
        bytes += caps.clear;
        s.row = s.col = 0;  // a clear homes the cursor
        if (!must && bytes.size() >= best.size()) continue;
        face blank;
        blank.l.background = background;
        std::fill(cleared.begin(), cleared.end(), blank);
        bytes += encode_faces(caps, cleared.data(), next.data(), terminal_rows, terminal_cols, s,
                              must ? SIZE_MAX : best.size() - bytes.size());
        if (must || bytes.size() < best.size()) {
            best = std::move(bytes);
            state = s;
            must = false;
        }
    }
}

}  // namespace

int ansi_colour(int pc_colour) {
    static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return ansi[pc_colour & 7];
}

std::string encode_frame(const terminal_caps& caps, const platform::cell* previous,
                         const platform::cell* next, int terminal_rows, int terminal_cols,
                         terminal_state& state) {
    // A frame the terminal shows already, as while a loop polls for keys.
    if (previous != nullptr && std::memcmp(previous, next, sizeof(platform::cell) * rows * cols) == 0) {
        state.cleared = false;
        return {};
    }
    const std::vector<face> after = faces_of(caps, next);
    std::vector<face> before = faces_of(caps, previous, next, &after);
    // After a clear, a blank in the terminal's default look (every plain
    // blank on a terminal without colours) is there already.
    if (previous == nullptr && state.cleared) before.assign(rows * cols, face{});
    state.cleared = false;
    const terminal_state from = state;
    std::string out = encode_faces(caps, before.empty() ? nullptr : before.data(), after.data(),
                                   terminal_rows, terminal_cols, state);
    // What the program cleared in between is not sent unless a clear of the
    // terminal and the cells on it cost less than the cells that changed.
    if (previous != nullptr && !caps.clear.empty() && out.size() > least_after_clear(caps, after))
        cheapest_clear(caps, after, terminal_rows, terminal_cols, from, out, state);
    return out;
}

std::string encode_frame(const terminal_caps& caps, const platform::cell* previous,
                         const platform::cell* next, int terminal_rows, int terminal_cols) {
    terminal_state state;
    return encode_frame(caps, previous, next, terminal_rows, terminal_cols, state);
}

std::string encode_redraw(const terminal_caps& caps, const platform::cell* next, int terminal_rows,
                          int terminal_cols, terminal_state& state) {
    state = terminal_state{};
    if (caps.clear.empty()) return encode_frame(caps, nullptr, next, terminal_rows, terminal_cols, state);
    std::string out;
    const terminal_state from;
    cheapest_clear(caps, faces_of(caps, next), terminal_rows, terminal_cols, from, out, state, true);
    return out;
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
    std::string out = caps.glyphs.rmacs + caps.sgr0 + caps.clear;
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
