// Bytes sent to the terminal over a session of screens on xterm-256color:
// the terminal layer, an ncurses program that draws the same cells, and the
// floor (the UTF-8 of the cells that visibly changed, one cursor move per run
// of changed cells, one colour change per change of colour). Prints bytes per
// step once; the benchmark's counters are the session's totals.
#include <benchmark/benchmark.h>
#include <curses.h>
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/host/terminal/cp437.h"
#include "platform/host/terminal/frame_encoder.h"

namespace {

using platform::cell;
using platform::make_attr;
constexpr int rows = platform::screen_rows;
constexpr int cols = platform::screen_cols;
using frame = std::vector<cell>;

// Row and column count from 1: with 80 columns, row 7, column 8 is cell 6 * 80 + 7 = 487. Text
// that would pass the right edge is cut there, not wrapped.
void put(frame& f, int row, int col, const std::string& text, u8 attr) {
    for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= cols; ++i)
        f[(row - 1) * cols + col - 1 + i] = {u8(text[i]), attr};
}
// Fills the whole rectangle with blanks first, so a box hides what lay under it. Nothing is
// clipped, so it must fit the frame: top 22 and height 4 cover rows 22 to 25.
void box(frame& f, int top, int left, int height, int width, u8 attr) {
    for (int r = top; r < top + height; ++r)
        for (int c = left; c < left + width; ++c) f[(r - 1) * cols + c - 1] = {' ', attr};
    for (int c = left; c < left + width; ++c) {
        f[(top - 1) * cols + c - 1] = {205, attr};
        f[(top + height - 2) * cols + c - 1] = {205, attr};
    }
    for (int r = top; r < top + height - 1; ++r) {
        f[(r - 1) * cols + left - 1] = {186, attr};
        f[(r - 1) * cols + left + width - 2] = {186, attr};
    }
}

// The screens of a session like a user's: the main menu, the highlight moved
// down and up, the speed screen opened, the level changed key by key, the
// menu again.
struct step {
    std::string what;
    frame cells;
};
// Builds 19 steps, each a complete frame, so that any two neighbours can be compared. The names "+
// key" and "- key" are also what SessionBytes looks for when it adds up the key presses.
std::vector<step> session() {
    std::vector<step> steps;
    const char* items[] = {"1  Adapter status", "2  Joystick test", "3  Speed adjustment",
                           "4  Hot-key selection"};
    auto main_menu = [&](int highlighted) {
        frame f(rows * cols, cell{' ', make_attr(7, 1)});
        box(f, 1, 1, 22, 80, make_attr(8, 1));
        box(f, 4, 4, 16, 36, make_attr(8, 7));
        for (int r = 5; r <= 19; ++r) f[(r - 1) * cols + 39] = {219, make_attr(0, 1)};
        for (int i = 0; i < 4; ++i) {
            const u8 attr = i == highlighted ? make_attr(0, 4) : make_attr(8, 7);
            put(f, 7 + 3 * i, 6, std::string(32, ' '), attr);
            put(f, 7 + 3 * i, 8, items[i], attr);
        }
        box(f, 22, 4, 4, 74, make_attr(7, 1));
        put(f, 23, 7, "Use the arrows to choose an item, Enter to open it.", make_attr(7, 1));
        put(f, 24, 11, " Enter ", make_attr(7, 4));
        put(f, 24, 43, " Esc ", make_attr(7, 4));
        return f;
    };
    steps.push_back({"main menu", main_menu(0)});
    for (int i = 1; i < 4; ++i) steps.push_back({"highlight down", main_menu(i)});
    for (int i = 2; i >= 2; --i) steps.push_back({"highlight up", main_menu(i)});
    // Starts from the menu with item 2 highlighted, so that opening the screen changes only cells
    // it draws over.
    auto speed = [&](int level) {
        frame f = main_menu(2);
        box(f, 4, 20, 17, 55, make_attr(0, 3));
        put(f, 4, 21, std::string(26, ' '), make_attr(3, 5));
        put(f, 4, 23, "Speed adjustment", make_attr(0, 5));
        put(f, 7, 23, std::string(30, ' '), make_attr(7, 2));
        put(f, 7, 24, "Probe: level 16", make_attr(0, 2));
        put(f, 15, 23, std::string(30, ' '), make_attr(7, 2));
        put(f, 15, 24, "Level: " + std::string(level < 10 ? " " : "") + std::to_string(level),
            make_attr(0, 2));
        // Every second cell of row 13, from column 24 to 54, full below the level and shaded from
        // there on. Raising the level from 3 to 4 changes just one of them, the cell at i = 3.
        for (int i = 0; i < 16; ++i) f[12 * cols + 23 + 2 * i] = {u8(i < level ? 219 : 176), make_attr(0, 3)};
        put(f, 21, 18, "Press + or - to change the level", make_attr(0, 3));
        put(f, 21, 39, " + ", make_attr(0, 4));
        put(f, 21, 45, " - ", make_attr(0, 4));
        return f;
    };
    steps.push_back({"speed screen", speed(3)});
    for (int level = 4; level <= 12; ++level) steps.push_back({"+ key", speed(level)});
    for (int level = 11; level >= 9; --level) steps.push_back({"- key", speed(level)});
    steps.push_back({"menu again", main_menu(2)});
    return steps;
}

host::terminal_caps xterm_caps() {
    // Without the terminfo entry the byte counts would mean nothing, so the program stops. The
    // entry has to be loaded before the capabilities are taken from it.
    if (!host::terminfo_load("xterm-256color", -1)) std::abort();
    return host::caps_from_terminfo();
}

// Codes 0 and 255 show as empty cells in code page 437, as a space does, so swapping one for
// another is no visible change.
bool blank(const cell& c) { return c.code == 0 || c.code == ' ' || c.code == 255; }

// The floor of one step, with the colours in force carried over.
std::size_t floor_bytes(const host::terminal_caps& caps, const frame* before, const frame& after, int& fg,
                        int& bg) {
    // With no earlier frame every cell counts as changed. fg and bg hold the colours last paid for
    // and reach the next step through the caller.
    std::size_t bytes = 0;
    for (int r = 0; r < rows; ++r) {
        bool in_run = false;
        for (int c = 0; c < cols; ++c) {
            const cell& n = after[r * cols + c];
            bool changed = before == nullptr;
            if (!changed) {
                const cell& p = (*before)[r * cols + c];
                const bool visible_text = !blank(n) || !blank(p);
                // Text colour counts only where one of the two frames shows a glyph. A space going
                // from attribute 0x17 to 0x18 keeps background 1 and is not a change.
                changed = (blank(n) != blank(p)) || (!blank(n) && n.code != p.code) ||
                          ((n.attr >> 4) & 7) != ((p.attr >> 4) & 7) ||
                          (visible_text && (n.attr & 15) != (p.attr & 15));
            }
            if (!changed) {
                in_run = false;
                continue;
            }
            if (!in_run) bytes += host::with_params(caps.cup, r, c).size();
            in_run = true;
            const int want_bg = (n.attr >> 4) & 7, want_fg = n.attr & 15;
            if (want_bg != bg)
                bytes += host::with_params(caps.setab, host::ansi_colour(want_bg)).size(), bg = want_bg;
            // A blank shows no text colour, so it pays for none and leaves fg as it was for the
            // next glyph.
            if (!blank(n) && want_fg != fg) {
                bytes +=
                    host::with_params(caps.setaf, host::ansi_colour(want_fg & 7) + (want_fg >= 8 ? 8 : 0))
                        .size();
                fg = want_fg;
            }
            bytes += std::string(host::cp437_glyph_utf8(n.code)).size();
        }
    }
    return bytes;
}

// The terminal layer as the display presents a frame: the changed cells and
// the hidden cursor.
std::vector<std::size_t> project_bytes(const host::terminal_caps& caps, const std::vector<step>& steps) {
    std::vector<std::size_t> out;
#ifdef KX_STATELESS_ENCODER
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::string bytes = i == 0 ? caps.sgr0 + caps.clear : std::string{};
        bytes += host::encode_frame(caps, i == 0 ? nullptr : steps[i - 1].cells.data(), steps[i].cells.data(),
                                    rows, cols);
        bytes += caps.civis;
        out.push_back(bytes.size());
    }
#else
    // Declared outside the loop, so that each frame is encoded with the state the frame before
    // left behind.
    host::terminal_state state;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // The first step has no frame to compare with, so it starts from a cleared screen. The
        // attributes are reset before the clear because xterm clears with the background in force.
        std::string bytes = i == 0 ? caps.sgr0 + caps.clear : std::string{};
        bytes += host::encode_frame(caps, i == 0 ? nullptr : steps[i - 1].cells.data(), steps[i].cells.data(),
                                    rows, cols, state);
        bytes += host::encode_cursor(caps, state, false, 0, 0);
        out.push_back(bytes.size());
    }
#endif
    return out;
}

// An ncurses program drawing the same cells, its output in a file.
std::vector<std::size_t> ncurses_bytes(const std::vector<step>& steps) {
    // Has to come before newterm: ncurses and mbstowcs both take the character encoding from the
    // locale.
    setlocale(LC_ALL, "C.UTF-8");
    std::FILE* out = std::tmpfile();
    std::FILE* in = std::fopen("/dev/null", "r");
    SCREEN* screen = newterm("xterm-256color", out, in);
    if (screen == nullptr) std::abort();
    set_term(screen);
    // The output is a file, which has no window size to ask for; without this the ncurses screen
    // could differ in size from the frame.
    resizeterm(rows, cols);
    start_color();
    curs_set(0);
    // Pair numbers are 1 + foreground * 8 + background, from 1 to 128, as ncurses keeps pair 0 for
    // the default colours. Attribute 0x1C, foreground 12 on background 1, uses pair 98; the
    // setcchar call below repeats the formula.
    for (int fg = 0; fg < 16; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            init_pair(static_cast<short>(1 + fg * 8 + bg),
                      static_cast<short>(host::ansi_colour(fg & 7) + (fg >= 8 ? 8 : 0)),
                      static_cast<short>(host::ansi_colour(bg)));
    std::vector<std::size_t> sizes;
    long last = 0;
    std::fflush(out);
    last = std::ftell(out);
    for (const step& s : steps) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                const cell& x = s.cells[r * cols + c];
                const std::string utf8 = host::cp437_glyph_utf8(x.code);
                wchar_t wide[2] = {0, 0};
                std::mbstowcs(wide, utf8.c_str(), 1);
                cchar_t ch;
                setcchar(&ch, wide, A_NORMAL, static_cast<short>(1 + (x.attr & 15) * 8 + ((x.attr >> 4) & 7)),
                         nullptr);
                mvadd_wch(r, c, &ch);
            }
        }
        // The loop above only fills the window; here ncurses compares it with what it last sent
        // and writes the difference.
        refresh();
        std::fflush(out);
        const long now = std::ftell(out);
        sizes.push_back(static_cast<std::size_t>(now - last));
        last = now;
    }
    // Comes after the last count, so the bytes that restore the terminal are left out.
    endwin();
    delscreen(screen);
    std::fclose(out);
    std::fclose(in);
    return sizes;
}

void SessionBytes(benchmark::State& state) {
    const auto steps = session();
    const auto caps = xterm_caps();
    std::vector<std::size_t> project, floors;
    // Only the terminal layer is timed; the floor and ncurses are worked out once below. Each pass
    // gives the same sizes, so the last one serves for the table.
    for (auto _ : state) {
        project = project_bytes(caps, steps);
        benchmark::DoNotOptimize(project.data());
    }
    // No colour is -1, so the first step pays to set both.
    int fg = -1, bg = -1;
    for (std::size_t i = 0; i < steps.size(); ++i)
        floors.push_back(floor_bytes(caps, i == 0 ? nullptr : &steps[i - 1].cells, steps[i].cells, fg, bg));
    const auto curses = ncurses_bytes(steps);
    // The library may call this function more than once while it settles the number of iterations;
    // the table comes out only the first time.
    static bool printed = false;
    std::size_t total_p = 0, total_n = 0, total_f = 0, key_p = 0, key_f = 0;
    if (!printed) std::printf("%-16s %8s %8s %8s\n", "step", "project", "ncurses", "floor");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (!printed)
            std::printf("%-16s %8zu %8zu %8zu\n", steps[i].what.c_str(), project[i], curses[i], floors[i]);
        total_p += project[i], total_n += curses[i], total_f += floors[i];
        if (steps[i].what == "+ key" || steps[i].what == "- key") key_p += project[i], key_f += floors[i];
    }
    if (!printed)
        std::printf("%-16s %8zu %8zu %8zu   (project %.3f x floor, ncurses %.3f x, keys %.3f x)\n", "session",
                    total_p, total_n, total_f, double(total_p) / total_f, double(total_n) / total_f,
                    double(key_p) / key_f);
    printed = true;
    // Plain counters are not divided by the iterations, so these are the bytes of one session
    // however long the timing ran.
    state.counters["project"] = double(total_p);
    state.counters["ncurses"] = double(total_n);
    state.counters["floor"] = double(total_f);
}
BENCHMARK(SessionBytes);

}  // namespace
