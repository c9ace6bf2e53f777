/*
 * Turns the bytes a program sends to a terminal into a grid of cells, and saves and loads such
 * grids. feed() runs a byte-by-byte state machine: glyphs go to print(), finished control
 * sequences to csi(), which passes colours and attributes on to sgr(). They share the cursor, the
 * pen (the attributes the next glyph gets) and the pending-wrap flag. Cursor reports gather in
 * answers_ until feed_answering() writes them back to the program.
 */
#include "bench/screen_grid.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/host/terminal/cp437.h"

namespace bench {
namespace {

// The parser states of feed(). state_ is a plain int that starts at 0, so ground must stay first.
enum { ground, escape, control_sequence, os_command, os_command_escape, charset };

}  // namespace

// Once the characters match, blank() of this cell speaks for both.
bool grid_cell::looks_like(const grid_cell& o) const {
    if (ch != o.ch || bg != o.bg || reverse != o.reverse || underline != o.underline) return false;
    return blank() || (fg == o.fg && bold == o.bold);
}

std::string grid::text() const {
    std::string out;
    for (int r = 0; r < grid_rows; ++r) {
        for (int c = 0; c < grid_cols; ++c) {
            // Every glyph the programs show is one of code page 437's.
            const int code = host::unicode_to_cp437(at(r, c).ch);
            out += code < 0 ? "?" : host::cp437_glyph_utf8(static_cast<unsigned char>(code));
        }
        out += '\n';
    }
    return out;
}

// The input may be cut anywhere, even inside a character or a sequence: state_, seq_, utf8_ and
// utf8_left_ carry the unfinished part into the next call.
void screen_emulator::feed(const std::string& bytes) {
    for (unsigned char b : bytes) {
        switch (state_) {
            case ground:
                if (utf8_left_ > 0 && (b & 0xC0) == 0x80) {
                    // Each continuation byte adds six bits. For E2 94 80 the lead byte leaves 0x2,
                    // then come 0x94 and 0x2500, which is printed.
                    utf8_ = (utf8_ << 6) | (b & 0x3F);
                    if (--utf8_left_ == 0) print(utf8_);
                    continue;
                }
                // Some other byte ends an unfinished character: that is dropped unprinted, and the
                // byte is handled as usual below.
                utf8_left_ = 0;
                if (b == 0x1B) {
                    state_ = escape;
                } else if (b == '\r') {
                    col_ = 0;
                    pending_wrap_ = false;
                } else if (b == '\n') {
                    // The column stays; only a carriage return goes back to column 0.
                    line_feed();
                } else if (b == '\b') {
                    if (col_ > 0) --col_;
                    pending_wrap_ = false;
                } else if (b < 0x20 || b == 0x7F) {
                    // NUL padding, shifts, bells: nothing on the screen.
                } else if (b < 0x80) {
                    print(b);
                } else if ((b & 0xE0) == 0xC0) {
                    utf8_ = b & 0x1F, utf8_left_ = 1;
                } else if ((b & 0xF0) == 0xE0) {
                    utf8_ = b & 0x0F, utf8_left_ = 2;
                } else if ((b & 0xF8) == 0xF0) {
                    utf8_ = b & 0x07, utf8_left_ = 3;
                }
                break;
            case escape:
                // Set first, so that an escape not listed here is swallowed with its one byte and
                // text resumes.
                state_ = ground;
                if (b == '[') {
                    state_ = control_sequence;
                    seq_.clear();
                } else if (b == ']') {
                    state_ = os_command;
                } else if (b == '(' || b == ')' || b == '*' || b == '+') {
                    state_ = charset;
                } else if (b == '7') {
                    saved_row_ = row_, saved_col_ = col_;
                } else if (b == '8') {
                    row_ = saved_row_, col_ = saved_col_;
                } else if (b == 'M') {
                    if (row_ > 0) --row_;
                } else if (b == 'E') {
                    col_ = 0;
                    line_feed();
                } else if (b == 'D') {
                    line_feed();
                }
                break;
            case charset:
                // The one byte that names the character set is swallowed, or it would show as a
                // letter.
                state_ = ground;
                break;
            case os_command:
                if (b == 0x07) state_ = ground;
                if (b == 0x1B) state_ = os_command_escape;
                break;
            case os_command_escape:
                state_ = b == '\\' ? ground : os_command;
                break;
            case control_sequence:
                // Parameters such as digits and semicolons lie below 0x40, so the first byte in
                // this range is the command itself.
                if (b >= 0x40 && b <= 0x7E) {
                    state_ = ground;
                    csi(static_cast<char>(b), seq_);
                } else {
                    seq_ += static_cast<char>(b);
                }
                break;
        }
    }
}

void screen_emulator::line_feed() {
    pending_wrap_ = false;
    if (row_ < grid_rows - 1) {
        ++row_;
        return;
    }
    // On the bottom row the cursor stays and the text moves up. As many cells go in at the end as
    // leave at the start, since at() computes its index from a fixed grid size.
    screen_.cells.erase(screen_.cells.begin(), screen_.cells.begin() + grid_cols);
    grid_cell blank = pen_;
    blank.ch = U' ';
    screen_.cells.insert(screen_.cells.end(), grid_cols, blank);
}

void screen_emulator::print(char32_t ch) {
    // A glyph in the last column leaves the cursor there and only marks the wrap; the next glyph
    // carries it out. So filling the bottom right cell does not scroll the screen by itself.
    if (pending_wrap_ && autowrap_) {
        col_ = 0;
        line_feed();
    }
    pending_wrap_ = false;
    if (insert_) {
        // From right to left, so that each cell is copied before it is overwritten; the last one
        // falls off the row.
        for (int c = grid_cols - 1; c > col_; --c) screen_.at(row_, c) = screen_.at(row_, c - 1);
    }
    grid_cell cell = pen_;
    cell.ch = ch;
    screen_.at(row_, col_) = cell;
    last_ = ch;
    if (col_ < grid_cols - 1)
        ++col_;
    else
        pending_wrap_ = true;
}

// Clears from up to but not including to, cut off at the right edge, so callers may pass an end
// beyond the row. Only the pen's background is kept.
void screen_emulator::erase(int row, int from, int to) {
    grid_cell blank;
    blank.bg = pen_.bg;
    for (int c = from; c < to && c < grid_cols; ++c) screen_.at(row, c) = blank;
}

void screen_emulator::csi(char final, const std::string& text) {
    const bool private_mode = !text.empty() && (text[0] == '?' || text[0] == '>' || text[0] == '=');
    std::vector<int> p;
    {
        // -1 marks an omitted parameter: "5;;7" gives 5, -1, 7, and empty text a single -1.
        int value = -1;
        for (char c : private_mode ? text.substr(1) : text) {
            if (c >= '0' && c <= '9') {
                value = (value < 0 ? 0 : value * 10) + (c - '0');
            } else if (c == ';' || c == ':') {
                p.push_back(value);
                value = -1;
            }
        }
        p.push_back(value);
    }
    // Zero counts as omitted too, so a move by 0 moves by 1.
    auto arg = [&](std::size_t i, int fallback) { return i < p.size() && p[i] > 0 ? p[i] : fallback; };
    auto clamp_cursor = [&] {
        if (row_ < 0) row_ = 0;
        if (row_ >= grid_rows) row_ = grid_rows - 1;
        if (col_ < 0) col_ = 0;
        if (col_ >= grid_cols) col_ = grid_cols - 1;
    };
    // A colour change between the last column and the next glyph must not lose the wrap, and
    // repeat needs it for print().
    if (final != 'm' && final != 'b') pending_wrap_ = false;
    switch (final) {
        case 'H':
        case 'f':
            // Sequences count from 1, the grid from 0: "5;10" becomes row 4, column 9. Values out
            // of range last until clamp_cursor() below.
            row_ = arg(0, 1) - 1;
            col_ = arg(1, 1) - 1;
            break;
        case 'A':
            row_ -= arg(0, 1);
            break;
        case 'B':
            row_ += arg(0, 1);
            break;
        case 'C':
            col_ += arg(0, 1);
            break;
        case 'D':
            col_ -= arg(0, 1);
            break;
        case 'G':
        case '`':
            col_ = arg(0, 1) - 1;
            break;
        case 'd':
            row_ = arg(0, 1) - 1;
            break;
        case 'K': {
            const int mode = arg(0, 0);
            if (mode == 0) erase(row_, col_, grid_cols);
            // The cell under the cursor is erased too, hence the + 1.
            if (mode == 1) erase(row_, 0, col_ + 1);
            if (mode == 2) erase(row_, 0, grid_cols);
            break;
        }
        case 'J': {
            const int mode = arg(0, 0);
            if (mode == 0) {
                erase(row_, col_, grid_cols);
                for (int r = row_ + 1; r < grid_rows; ++r) erase(r, 0, grid_cols);
            } else if (mode == 1) {
                for (int r = 0; r < row_; ++r) erase(r, 0, grid_cols);
                erase(row_, 0, col_ + 1);
            } else {
                for (int r = 0; r < grid_rows; ++r) erase(r, 0, grid_cols);
            }
            break;
        }
        case 'X':
            erase(row_, col_, col_ + arg(0, 1));
            break;
        case '@': {
            const int n = arg(0, 1);
            // With n = 2 at column 10, cell 79 takes 77 and so on down to 12 taking 10; then 10
            // and 11 are cleared. If n reaches past the edge nothing is shifted, and erase()
            // clears the rest.
            for (int c = grid_cols - 1; c >= col_ + n; --c) screen_.at(row_, c) = screen_.at(row_, c - n);
            erase(row_, col_, col_ + n);
            break;
        }
        case 'P': {
            const int n = arg(0, 1);
            // From left to right, as the cells move left and each source must still be unread.
            for (int c = col_; c < grid_cols; ++c)
                screen_.at(row_, c) = c + n < grid_cols ? screen_.at(row_, c + n) : grid_cell{};
            break;
        }
        case 'b':
            if (repeats)
                for (int i = arg(0, 1); i > 0; --i) print(last_);
            break;
        case 'n':
            if (!private_mode && arg(0, 0) == 6 && reports)
                answers_ += "\x1b[" + std::to_string(row_ + 1) + ";" + std::to_string(col_ + 1) + "R";
            break;
        case 'm':
            if (!private_mode) sgr(p);
            break;
        case 'h':
        case 'l': {
            const bool on = final == 'h';
            // One sequence may switch several modes.
            for (int mode : p) {
                if (private_mode && mode == 7) autowrap_ = on;
                if (private_mode && (mode == 1049 || mode == 47 || mode == 1047)) screen_ = grid{};
                if (!private_mode && mode == 4) insert_ = on;
            }
            break;
        }
        default:
            break;
    }
    // The cases above move the cursor freely; print() and erase() index the grid with it
    // unchecked, so it must be back inside here.
    clamp_cursor();
}

void screen_emulator::sgr(const std::vector<int>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        // An omitted parameter means 0, so a bare CSI m resets the pen.
        const int v = p[i] < 0 ? 0 : p[i];
        if (v == 0) {
            pen_ = grid_cell{};
        } else if (v == 1) {
            pen_.bold = true;
        } else if (v == 4) {
            pen_.underline = true;
        } else if (v == 7) {
            pen_.reverse = true;
        } else if (v == 22) {
            pen_.bold = false;
        } else if (v == 24) {
            pen_.underline = false;
        } else if (v == 27) {
            pen_.reverse = false;
        } else if (v >= 30 && v <= 37) {
            pen_.fg = static_cast<std::int8_t>(v - 30);
        } else if (v == 39) {
            pen_.fg = -1;
        } else if (v >= 40 && v <= 47) {
            pen_.bg = static_cast<std::int8_t>(v - 40);
        } else if (v == 49) {
            pen_.bg = -1;
        } else if (v >= 90 && v <= 97) {
            // The bright colours follow the eight plain ones: 91 becomes 9.
            pen_.fg = static_cast<std::int8_t>(v - 90 + 8);
        } else if (v >= 100 && v <= 107) {
            pen_.bg = static_cast<std::int8_t>(v - 100 + 8);
        } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (v == 38 ? pen_.fg : pen_.bg) = static_cast<std::int8_t>(p[i + 2] & 0x7F);
            // Steps over the 5 and the colour number, which would otherwise be read as attributes:
            // in 38;5;1 the 1 would set bold.
            i += 2;
        }
    }
}

void feed_answering(screen_emulator& terminal, int fd, const std::string& bytes) {
    terminal.feed(bytes);
    // Taking the answers empties the store, so none is sent twice.
    const std::string answers = terminal.take_answers();
    if (!answers.empty() &&
        ::write(fd, answers.data(), answers.size()) != static_cast<ssize_t>(answers.size()))
        std::perror("write to the program");
}

bool write_grids(const std::string& file, const std::vector<grid>& grids) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const grid& g : grids)
        for (const grid_cell& c : g.cells) {
            const std::uint32_t ch = c.ch;
            out.write(reinterpret_cast<const char*>(&ch), 4);
            // Eight bytes a cell: four of character in the host's byte order, two colours, the
            // attribute bits and a zero. Bold with underline gives 1 + 4 = 5. read_grids() relies
            // on this layout.
            const char rest[4] = {c.fg, c.bg, static_cast<char>(c.bold | c.reverse << 1 | c.underline << 2),
                                  0};
            out.write(rest, 4);
        }
    return static_cast<bool>(out);
}

// Appends to grids without clearing it. False means the file could not be opened; reading ends
// when no whole grid is left.
bool read_grids(const std::string& file, std::vector<grid>& grids) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    for (;;) {
        grid g;
        for (grid_cell& c : g.cells) {
            std::uint32_t ch = 0;
            char rest[4];
            if (!in.read(reinterpret_cast<char*>(&ch), 4) || !in.read(rest, 4)) return true;
            c.ch = ch;
            c.fg = rest[0], c.bg = rest[1];
            c.bold = rest[2] & 1, c.reverse = rest[2] & 2, c.underline = rest[2] & 4;
        }
        grids.push_back(g);
    }
}

}  // namespace bench
