// The peer that cardsetup's terminal output is measured against: an ncurses
// program that draws given screens, one after another, in the terminal it
// runs in. It draws the first screen at once, the next one each time input
// arrives (one read, whatever it holds), and ends after the last one with the
// terminal given back as ncurses does.
//
//   kx_ncurses_peer [--hotoff] SCREENS
//
// With --hotoff it runs sh -c hotoff first and waits for it, as cardsetup
// does before it takes the terminal.
// SCREENS is a file of screens as bench/screen_grid.h writes them.
#include <curses.h>
#include <locale.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "bench/screen_grid.h"

namespace {

std::map<std::pair<int, int>, short> pairs;

short pair_of(int fg, int bg) {
    auto key = std::make_pair(fg, bg);
    auto found = pairs.find(key);
    if (found != pairs.end()) return found->second;
    const short number = static_cast<short>(pairs.size() + 1);
    if (number >= COLOR_PAIRS) return 0;
    init_pair(number, static_cast<short>(fg), static_cast<short>(bg));
    pairs.emplace(key, number);
    return number;
}

void draw(const bench::grid& g) {
    for (int r = 0; r < bench::grid_rows; ++r) {
        for (int c = 0; c < bench::grid_cols; ++c) {
            const bench::grid_cell& cell = g.at(r, c);
            attr_t attrs = A_NORMAL;
            if (cell.bold) attrs |= A_BOLD;
            if (cell.reverse) attrs |= A_REVERSE;
            if (cell.underline) attrs |= A_UNDERLINE;
            const short pair = has_colors() ? pair_of(cell.fg, cell.bg) : 0;
            wchar_t wide[2] = {static_cast<wchar_t>(cell.ch), 0};
            cchar_t ch;
            setcchar(&ch, wide, attrs, pair, nullptr);
            // The bottom-right cell: ncurses writes it without scrolling.
            mvadd_wch(r, c, &ch);
        }
    }
    refresh();
}

}  // namespace

int main(int argc, char** argv) {
    const bool hotoff = argc == 3 && std::strcmp(argv[1], "--hotoff") == 0;
    if (argc != 2 && !hotoff) {
        std::fprintf(stderr, "usage: kx_ncurses_peer [--hotoff] SCREENS\n");
        return 2;
    }
    const char* file = argv[argc - 1];
    if (hotoff) (void)!std::system("hotoff");
    std::vector<bench::grid> screens;
    if (!bench::read_grids(file, screens) || screens.empty()) {
        std::fprintf(stderr, "kx_ncurses_peer: no screens in %s\n", file);
        return 1;
    }
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    curs_set(0);
    if (has_colors()) {
        start_color();
        use_default_colors();
    }
    draw(screens[0]);
    for (std::size_t i = 1; i < screens.size(); ++i) {
        char buffer[256];
        if (read(0, buffer, sizeof buffer) <= 0) break;
        draw(screens[i]);
    }
    char buffer[256];
    (void)!read(0, buffer, sizeof buffer);  // the key that ends it
    endwin();
    return 0;
}
