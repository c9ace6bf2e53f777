// The running cardsetup against an ncurses program, side by side in one run,
// in a pseudo-terminal of 80 by 25 cells:
//
//   kx_program_bench BUILD_DIR [bytes [TERM...] | startup [RUNS] | joystick [SECONDS] | all]
//
// bytes     A scripted session through every screen. For each frame (the
//           output after each key, until the program is quiet), the bytes
//           cardsetup sent, the bytes kx_ncurses_peer sent to draw the same
//           screens (as they showed on a terminal fed cardsetup's bytes) in
//           the same pseudo-terminal, and a floor: from what the terminal
//           shows already (whatever the program cleared in between), each
//           changed cell's glyph plus the cheapest cursor move and one SGR
//           sequence per colour change, with erasing where the terminal has
//           it and repeat (of a printable ASCII character, as many
//           terminals repeat no other) where it has `rep`, or a clear first (in any
//           background where clearing fills with it) where that is cheaper.
//           Cells are compared and counted as they look: a full block is a
//           blank on its colour where the terminal has that background. On
//           xterm-256color, tmux-256color, linux and vt100 unless named.
// startup   exec to the last byte of the first screen (the status screen),
//           cardsetup against the peer drawing that screen, run in turns;
//           the medians and their ratio, and the share of the outside
//           program that cardsetup runs first (sh -c hotoff).
// joystick  the CPU of cardsetup on the joystick test, with joystick A still,
//           sweeping, and on a sweeping game controller (the test build's
//           cardsetup_virtual_pad, where it was built), each against a bare
//           loop that sleeps 1 ms at a time, both measured over the same
//           seconds (/proc/PID/schedstat).
//
// Every figure is printed as a ratio of one run, beside the plain numbers.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/screen_grid.h"
#include "platform/host/terminal/terminfo.h"

namespace fs = std::filesystem;

namespace {

std::string build_dir;
fs::path work;

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// ---- A program in a pseudo-terminal -------------------------------------------

struct pty_child {
    pid_t pid = -1;
    int fd = -1;
};

pty_child spawn(const std::vector<std::string>& argv, const std::string& term) {
    winsize size{};
    size.ws_row = bench::grid_rows;
    size.ws_col = bench::grid_cols;
    pty_child child;
    child.pid = forkpty(&child.fd, nullptr, nullptr, &size);
    if (child.pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (child.pid == 0) {
        setenv("TERM", term.c_str(), 1);
        // The pty is the terminal, even where the benchmark runs in tmux.
        unsetenv("TMUX");
        unsetenv("STY");
        setenv("LANG", "C.UTF-8", 1);
        setenv("ESCDELAY", "25", 1);
        setenv("KX_DRIVE_C", (work / "c").c_str(), 1);
        setenv("KX_SIM_FILE", (work / "sim").c_str(), 1);
        const std::string path = std::string(KX_SOURCE_DIR "/tools/bin:") + build_dir + ":" + getenv("PATH");
        setenv("PATH", path.c_str(), 1);
        if (chdir((build_dir + "/messages/en").c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return child;
}

// Reads until nothing has come for quiet_ms (or the program ended); the
// bytes, and when the last of them came. The terminal, as it is fed them,
// answers what the program asks of it (its cursor's place).
std::string read_until_quiet(int fd, int quiet_ms, double& last_byte_ms, bench::screen_emulator& terminal,
                             int limit_ms = 10000) {
    std::string out;
    const double start = now_ms();
    last_byte_ms = start;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, quiet_ms);
        if (ready <= 0) break;
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        last_byte_ms = now_ms();
        out.append(buffer, static_cast<std::size_t>(n));
        bench::feed_answering(terminal, fd, std::string(buffer, static_cast<std::size_t>(n)));
        if (now_ms() - start > limit_ms) break;
    }
    return out;
}

void send(int fd, const std::string& bytes) {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("write");
}

int finish(pty_child& child) {
    double ignored;
    bench::screen_emulator terminal;
    read_until_quiet(child.fd, 100, ignored, terminal, 2000);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(child.pid, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(child.pid, &status, WNOHANG) == 0) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
    }
    close(child.fd);
    return status;
}

void fresh_work_folder() {
    fs::remove_all(work);
    fs::create_directories(work / "c");
}

void run_kxsim(const std::vector<std::string>& args) {
    std::string command = "KX_SIM_FILE='" + (work / "sim").string() + "' '" + build_dir + "/kxsim'";
    for (const std::string& a : args) command += " " + a;
    command += " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "kxsim failed: %s\n", command.c_str());
}

// ---- The session --------------------------------------------------------------

struct key_step {
    const char* what;
    std::string bytes;
};

const std::string esc = "\x1b";
// Arrow keys as the terminal sends them in keypad-transmit mode; the
// program's decoder takes both forms.
const std::string up = "\x1bOA", down = "\x1bOB";

// From the status screen, shown at start, through the main menu, the
// joystick test, the speed screen and the hot-key screen, and out.
std::vector<key_step> session_keys() {
    return {
        {"Escape: main menu", esc},
        {"Down", down},
        {"Down", down},
        {"Down", down},
        {"Up", up},
        {"Up", up},
        {"Up", up},
        {"Enter: status", "\r"},
        {"Escape: menu", esc},
        {"Down", down},
        {"Enter: joystick", "\r"},
        {"Enter: stick B", "\r"},
        {"Enter: centred", "\r"},
        {"Enter: menu", "\r"},
        {"Down", down},
        {"Enter: speed", "\r"},
        {"+", "+"},
        {"+", "+"},
        {"+", "+"},
        {"-", "-"},
        {"Enter: save, menu", "\r"},
        {"Down", down},
        {"Enter: hot keys", "\r"},
        {"Down", down},
        {"Down", down},
        {"Up", up},
        {"Enter: save, menu", "\r"},
        {"Escape: exit", esc},
    };
}

constexpr int frame_quiet_ms = 250;

struct session_run {
    std::vector<std::size_t> bytes;  // the start, then one a key
    std::vector<bench::grid> screens;
    int status = 0;
};

session_run run_session(const std::vector<std::string>& argv, const std::string& term,
                        const std::vector<key_step>& keys) {
    session_run run;
    pty_child child = spawn(argv, term);
    bench::screen_emulator screen;
    double last;
    std::string out = read_until_quiet(child.fd, 500, last, screen);
    run.bytes.push_back(out.size());
    run.screens.push_back(screen.screen());
    for (const key_step& k : keys) {
        send(child.fd, k.bytes);
        out = read_until_quiet(child.fd, frame_quiet_ms, last, screen);
        run.bytes.push_back(out.size());
        run.screens.push_back(screen.screen());
    }
    run.status = finish(child);
    return run;
}

// ---- The floor ----------------------------------------------------------------

struct terminal_costs {
    std::string cup, hpa, cuf, ech, el, rep, clear, smcup, rmcup, civis, cnorm;
    bool bce = false;
    int colours = 0;
};

// A capability with its parameters, without padding (the floor assumes a
// terminal that needs none).
std::string expand(const std::string& cap, int p1 = 0, int p2 = 0) {
    std::string s = host::with_params(cap, p1, p2);
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    return s;
}

terminal_costs costs_of(const std::string& term) {
    if (!host::terminfo_load(term.c_str(), -1)) {
        std::fprintf(stderr, "no terminfo entry for %s\n", term.c_str());
        std::exit(1);
    }
    terminal_costs t;
    t.cup = host::terminfo_string("cup");
    t.hpa = host::terminfo_string("hpa");
    t.cuf = host::terminfo_string("cuf");
    t.ech = host::terminfo_string("ech");
    t.el = expand(host::terminfo_string("el"));
    t.rep = host::terminfo_string("rep");
    t.clear = expand(host::terminfo_string("clear"));
    t.smcup = expand(host::terminfo_string("smcup"));
    t.rmcup = expand(host::terminfo_string("rmcup"));
    t.civis = expand(host::terminfo_string("civis"));
    t.cnorm = expand(host::terminfo_string("cnorm"));
    t.bce = host::terminfo_flag("bce");
    t.colours = host::caps_from_terminfo().colours;
    return t;
}

std::size_t utf8_size(char32_t ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

struct pen_state {
    bench::grid_cell pen;  // its colours and attributes
    bool known = false;
};

// The shortest SGR sequence that brings the pen to draw `want` (one sequence,
// parameters joined by ';').
std::size_t sgr_cost(pen_state& have, const bench::grid_cell& want) {
    const bool blank = want.blank();
    bench::grid_cell& p = have.pen;
    auto needs = [&](const bench::grid_cell& from) {
        std::vector<std::string> params;
        if (want.bold && !from.bold && !blank) params.push_back("1");
        if (want.underline && !from.underline) params.push_back("4");
        if (want.reverse && !from.reverse) params.push_back("7");
        if (!blank && want.fg != from.fg)
            params.push_back(want.fg < 0    ? "39"
                             : want.fg < 8  ? std::to_string(30 + want.fg)
                             : want.fg < 16 ? std::to_string(90 + want.fg - 8)
                                            : "38;5;" + std::to_string(want.fg));
        if (want.bg != from.bg)
            params.push_back(want.bg < 0   ? "49"
                             : want.bg < 8 ? std::to_string(40 + want.bg)
                                           : std::to_string(100 + want.bg - 8));
        std::size_t size = 3;  // ESC [ ... m
        for (std::size_t i = 0; i < params.size(); ++i) size += params[i].size() + (i > 0 ? 1 : 0);
        return params.empty() ? std::size_t{0} : size;
    };
    const bool must_reset = !have.known || (p.bold && !want.bold && !blank) ||
                            (p.underline && !want.underline) || (p.reverse && !want.reverse);
    std::size_t cost;
    if (must_reset) {
        cost = needs(bench::grid_cell{});
        if (cost == 0)
            cost = 3;  // ESC [ m
        else
            cost += 1;  // the 0 (";" after it, or the 0 alone)
        // What a plain reset sets up, from which `needs` counted.
        p = bench::grid_cell{};
    } else {
        cost = needs(p);
    }
    if (!blank) {
        p.fg = want.fg;
        p.bold = want.bold;
    }
    p.bg = want.bg;
    p.reverse = want.reverse;
    p.underline = want.underline;
    have.known = true;
    return cost;
}

struct cursor_state {
    int row = -1, col = -1;
};

std::size_t move_cost(const terminal_costs& t, cursor_state& cur, const bench::grid& next, int row, int col) {
    if (cur.row == row && cur.col == col) return 0;
    std::size_t best = expand(t.cup, row, col).size();
    if (cur.row == row && cur.col >= 0 && cur.col < col) {
        if (!t.hpa.empty()) best = std::min(best, expand(t.hpa, col).size());
        if (!t.cuf.empty()) best = std::min(best, expand(t.cuf, col - cur.col).size());
        std::size_t gap = 0;
        for (int c = cur.col; c < col; ++c) gap += utf8_size(next.at(row, c).ch);
        best = std::min(best, gap);
    } else if (cur.row == row - 1 && col == 0) {
        best = std::min<std::size_t>(best, 2);  // CR LF
    }
    cur.row = row, cur.col = col;
    return best;
}

// How a cell shows, in the one form the floor compares and sends: a full
// block in a colour that the terminal also has as a background shows as a
// blank on that background (and so does a half block whose halves have one
// colour), which costs one byte where the glyph costs three.
bench::grid_cell shown_as(const terminal_costs& t, const bench::grid_cell& c) {
    bench::grid_cell out = c;
    if (c.blank()) {
        out.fg = -1;
        out.bold = false;
        return out;
    }
    if (c.reverse || c.underline || c.bold || c.fg < 0) return out;
    const bool as_background = c.fg < 8 || (c.fg < 16 && t.colours >= 16);
    const bool full = c.ch == U'\u2588';
    const bool halves = c.ch == U'\u2580' || c.ch == U'\u2584' || c.ch == U'\u258C' || c.ch == U'\u2590';
    if (as_background && (full || (halves && c.fg == c.bg))) {
        out.ch = U' ';
        out.bg = c.fg;
        out.fg = -1;
    }
    return out;
}

bench::grid shown_as(const terminal_costs& t, const bench::grid& g) {
    bench::grid out;
    for (std::size_t i = 0; i < g.cells.size(); ++i) out.cells[i] = shown_as(t, g.cells[i]);
    return out;
}

// The bytes that bring a terminal from `before` to `after`, cell by cell, both
// as shown_as gives them.
std::size_t diff_bytes(const terminal_costs& t, const bench::grid& before, const bench::grid& after,
                       pen_state& pen, cursor_state& cur) {
    std::size_t bytes = 0;
    for (int r = 0; r < bench::grid_rows; ++r) {
        for (int c = 0; c < bench::grid_cols;) {
            const bench::grid_cell& want = after.at(r, c);
            if (before.at(r, c).looks_like(want)) {
                ++c;
                continue;
            }
            bytes += move_cost(t, cur, after, r, c);
            bytes += sgr_cost(pen, want);
            // The changed cells that look alike from here on, and the run of
            // that look on through unchanged cells to its last changed one,
            // which rep or an erasure covers for a byte or two more.
            int end = c + 1;
            while (end < bench::grid_cols && after.at(r, end).looks_like(want) &&
                   !before.at(r, end).looks_like(after.at(r, end)))
                ++end;
            int alike_end = end, long_end = end;
            for (; alike_end < bench::grid_cols && after.at(r, alike_end).looks_like(want); ++alike_end)
                if (!before.at(r, alike_end).looks_like(want)) long_end = alike_end + 1;
            const bool erases = want.blank() && (t.bce || (want.bg < 0 && !want.reverse && !want.underline));
            const std::size_t glyph = utf8_size(want.ch);
            // The cheapest way to n cells: glyphs, rep (ASCII only) or (where it erases) ech
            // or el, with the move on to the next change on the row, as an
            // erasure leaves the cursor where it was.
            auto next_change = [&](int from) {
                for (int x = from; x < bench::grid_cols; ++x)
                    if (!before.at(r, x).looks_like(after.at(r, x))) return x;
                return -1;
            };
            std::size_t cost = SIZE_MAX, best_total = SIZE_MAX;
            int stays = -1, chosen_end = end;
            auto take = [&](std::size_t option, int cells, bool erasure) {
                const int to = next_change(c + cells);
                std::size_t total = option;
                if (to >= 0) {
                    cursor_state after_it{r, erasure ? c : c + cells};
                    if (after_it.col >= bench::grid_cols) after_it = cursor_state{};
                    total += move_cost(t, after_it, after, r, to);
                }
                if (total < best_total) {
                    best_total = total, cost = option, chosen_end = c + cells, stays = erasure ? c : -1;
                }
            };
            for (int n : {end - c, long_end - c}) {
                if (n == end - c) take(glyph * n, n, false);
                if (n > 1 && !t.rep.empty() && want.ch >= 0x20 && want.ch < 0x7f)
                    take(glyph + expand(t.rep, 'x', n - 1).size() - 1, n, false);
                if (erases && !t.ech.empty()) take(expand(t.ech, n).size(), n, true);
            }
            if (erases && alike_end == bench::grid_cols && !t.el.empty())
                take(t.el.size(), bench::grid_cols - c, true);
            end = chosen_end;
            bytes += cost;
            if (stays >= 0) {
                cur.col = stays;
            } else {
                cur.col = end < bench::grid_cols ? end : -1;
                if (cur.col < 0) cur.row = -1;
            }
            c = end;
        }
    }
    return bytes;
}

// The floor of the bytes that bring a terminal from showing `before`
// (nullptr: a picture not known, which only a clear makes known) to showing
// `after`: the changed cells alone, or a clear first (in any background where
// clearing fills with the current one) and then the cells that differ from
// the cleared screen, whichever is cheaper.
std::size_t floor_bytes(const terminal_costs& t, const bench::grid* before_cells,
                        const bench::grid& after_cells, pen_state& pen, cursor_state& cur) {
    const bench::grid after = shown_as(t, after_cells);
    pen_state best_pen = pen;
    cursor_state best_cur = cur;
    std::size_t best = SIZE_MAX;
    if (before_cells != nullptr) best = diff_bytes(t, shown_as(t, *before_cells), after, best_pen, best_cur);
    std::vector<int> backgrounds = {-1};
    if (t.bce)
        for (int bg = 0; bg < (t.colours >= 16 ? 16 : t.colours >= 8 ? 8 : 0); ++bg)
            backgrounds.push_back(bg);
    for (int bg : backgrounds) {
        pen_state p = pen;
        bench::grid_cell blank;
        blank.bg = static_cast<std::int8_t>(bg);
        std::size_t bytes = sgr_cost(p, blank) + t.clear.size();
        bench::grid cleared;
        for (bench::grid_cell& c : cleared.cells) c = blank;
        cursor_state home{0, 0};
        bytes += diff_bytes(t, cleared, after, p, home);
        if (bytes < best) best = bytes, best_pen = p, best_cur = home;
    }
    pen = best_pen, cur = best_cur;
    return best;
}

bool same_look(const bench::grid& a, const bench::grid& b) {
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        if (!a.cells[i].looks_like(b.cells[i])) return false;
    return true;
}

// ---- bytes --------------------------------------------------------------------

struct totals {
    std::size_t program = 0, peer = 0, floor = 0;
};

totals bytes_on(const std::string& term) {
    const std::vector<key_step> keys = session_keys();
    fresh_work_folder();
    const session_run program = run_session({build_dir + "/cardsetup"}, term, keys);
    const fs::path screens = work / "screens";
    bench::write_grids(screens.string(), program.screens);
    const session_run peer = run_session({build_dir + "/kx_ncurses_peer", screens.string()}, term, keys);

    const terminal_costs t = costs_of(term);
    pen_state pen;
    cursor_state cur;
    std::vector<std::size_t> floors;
    // The start from a terminal of which only the size is known.
    floors.push_back(t.smcup.size() + t.civis.size() + floor_bytes(t, nullptr, program.screens[0], pen, cur));
    for (std::size_t i = 1; i < program.screens.size(); ++i)
        floors.push_back(floor_bytes(t, &program.screens[i - 1], program.screens[i], pen, cur));
    // The exit gives the terminal back: its old screen, or where it has no
    // alternate screen, a cleared one.
    floors.back() = (t.rmcup.empty() ? t.clear.size() : t.rmcup.size()) + t.cnorm.size();

    std::printf("\n%s: bytes of each frame\n", term.c_str());
    std::printf("  %-22s %9s %9s %9s\n", "step", "cardsetup", "ncurses", "floor");
    totals sum, keys_only;
    for (std::size_t i = 0; i < program.bytes.size(); ++i) {
        const char* what = i == 0 ? "start: status screen" : keys[i - 1].what;
        const std::size_t peer_bytes = i < peer.bytes.size() ? peer.bytes[i] : 0;
        std::printf("  %-22s %9zu %9zu %9zu%s\n", what, program.bytes[i], peer_bytes, floors[i],
                    i < peer.screens.size() && !same_look(peer.screens[i], program.screens[i])
                        ? "  (ncurses drew it otherwise)"
                        : "");
        sum.program += program.bytes[i], sum.peer += peer_bytes, sum.floor += floors[i];
        if (i > 0 && i + 1 < program.bytes.size())
            keys_only.program += program.bytes[i], keys_only.peer += peer_bytes, keys_only.floor += floors[i];
    }
    std::printf("  %-22s %9zu %9zu %9zu\n", "session", sum.program, sum.peer, sum.floor);
    std::printf(
        "  %s: cardsetup %.2fx the floor, %.2fx ncurses (ncurses %.2fx the floor); "
        "the keys alone: %.2fx the floor, %.2fx ncurses\n",
        term.c_str(), double(sum.program) / sum.floor, double(sum.program) / sum.peer,
        double(sum.peer) / sum.floor, double(keys_only.program) / keys_only.floor,
        double(keys_only.program) / keys_only.peer);
    if (program.status != 0) std::printf("  cardsetup ended with status %d\n", program.status);
    for (std::size_t i = 0; std::getenv("KX_BENCH_SHOW") && i < peer.screens.size(); ++i)
        for (int c = 0; c < bench::grid_rows * bench::grid_cols; ++c)
            if (!peer.screens[i].cells[c].looks_like(program.screens[i].cells[c])) {
                const auto &a = program.screens[i].cells[c], &b = peer.screens[i].cells[c];
                std::printf("  step %zu cell %d,%d: %x %d/%d %d%d%d against ncurses %x %d/%d %d%d%d\n", i,
                            c / 80, c % 80, unsigned(a.ch), a.fg, a.bg, a.bold, a.reverse, a.underline,
                            unsigned(b.ch), b.fg, b.bg, b.bold, b.reverse, b.underline);
                break;
            }
    if (std::getenv("KX_BENCH_SHOW"))
        for (std::size_t i = 0; i < program.screens.size(); ++i)
            std::printf("-- %s\n%s", i == 0 ? "start" : keys[i - 1].what, program.screens[i].text().c_str());
    return sum;
}

// ---- startup ------------------------------------------------------------------

double first_screen_ms(const std::vector<std::string>& argv) {
    const double start = now_ms();
    pty_child child = spawn(argv, "xterm-256color");
    double last;
    bench::screen_emulator terminal;
    read_until_quiet(child.fd, 300, last, terminal);
    kill(child.pid, SIGTERM);
    finish(child);
    return last - start;
}

// What cardsetup's start costs for its outside program: sh -c hotoff, on
// the same PATH, to its end.
double hotoff_ms() {
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string path = std::string(KX_SOURCE_DIR "/tools/bin:") + getenv("PATH");
        setenv("PATH", path.c_str(), 1);
        execl("/bin/sh", "sh", "-c", "hotoff", static_cast<char*>(nullptr));
        _exit(127);
    }
    waitpid(pid, nullptr, 0);
    return now_ms() - start;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void startup(int runs) {
    fresh_work_folder();
    // The files exist, as on every start but the first.
    const session_run first =
        run_session({build_dir + "/cardsetup"}, "xterm-256color", {{"exit", esc + esc}});
    const fs::path screens = work / "screens";
    bench::write_grids(screens.string(), {first.screens[0]});
    std::vector<double> program, peer, hotoff;
    for (int i = 0; i < runs; ++i) {
        program.push_back(first_screen_ms({build_dir + "/cardsetup"}));
        peer.push_back(first_screen_ms({build_dir + "/kx_ncurses_peer", screens.string()}));
        hotoff.push_back(hotoff_ms());
    }
    const double p = median(program), n = median(peer), h = median(hotoff);
    std::printf(
        "\nstart-up to the last byte of the first screen (xterm-256color, median of %d):\n"
        "  cardsetup %.1f ms, ncurses %.1f ms: %.2fx the ncurses program\n"
        "  of which the hot-key driver's hotoff, which cardsetup runs first (sh -c hotoff, the\n"
        "  stand-in of tools/bin): %.1f ms; cardsetup without it %.2fx the ncurses program\n",
        runs, p, n, p / n, h, (p - h) / n);
}

// ---- joystick -----------------------------------------------------------------

// CPU time of a process so far, in nanoseconds.
double cpu_ns(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns;
}

void joystick_cpu(int seconds, const char* stick_name, const std::vector<std::string>& stick,
                  const std::string& program = "cardsetup") {
    fresh_work_folder();
    run_kxsim(stick);
    pty_child child = spawn({build_dir + "/" + program}, "xterm-256color");
    double last;
    bench::screen_emulator terminal;
    read_until_quiet(child.fd, 500, last, terminal);
    for (const std::string& k : {esc, down, std::string("\r")}) {
        send(child.fd, k);
        read_until_quiet(child.fd, frame_quiet_ms, last, terminal);
    }
    if (const char* pid_file = std::getenv("KX_BENCH_PID")) std::ofstream(pid_file) << child.pid << '\n';
    const pid_t sleeper = fork();
    if (sleeper == 0) {
        const timespec ms{0, 1000000};
        for (;;) nanosleep(&ms, nullptr);
    }
    // The screen keeps changing while the stick moves: read it meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double p0 = cpu_ns(child.pid), s0 = cpu_ns(sleeper);
    const double end = now_ms() + seconds * 1000.0;
    std::size_t bytes = 0;
    while (now_ms() < end) {
        pollfd p{child.fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buffer[65536];
            const ssize_t n = read(child.fd, buffer, sizeof buffer);
            if (n > 0) bytes += static_cast<std::size_t>(n);
        }
    }
    const double p1 = cpu_ns(child.pid), s1 = cpu_ns(sleeper);
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    send(child.fd, esc);
    send(child.fd, esc);
    send(child.fd, esc);
    finish(child);
    const double share = (p1 - p0) / (seconds * 1e7), bare = (s1 - s0) / (seconds * 1e7);
    std::printf(
        "  stick %-9s cardsetup %.2f %% of a core, the 1 ms sleeper %.2f %%: %.2fx the sleeper "
        "(%zu bytes a second to the terminal)\n",
        stick_name, share, bare, share / bare, bytes / static_cast<std::size_t>(seconds));
}

void joystick(int seconds) {
    std::printf("\njoystick test CPU over %d s each, beside a loop that sleeps 1 ms at a time:\n", seconds);
    joystick_cpu(seconds, "still", {"joystick", "a", "40", "40"});
    joystick_cpu(seconds, "sweeping", {"joystick", "a", "sweep"});
    // Joystick A on a game controller that sweeps likewise: a virtual one,
    // attached inside cardsetup_virtual_pad (a test build with SDL2).
    if (fs::exists(build_dir + "/cardsetup_virtual_pad"))
        joystick_cpu(seconds, "gamepad", {"joystick", "a", "gamepad", "1", "left"}, "cardsetup_virtual_pad");
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "usage: kx_program_bench BUILD_DIR [bytes [TERM...] | startup [RUNS] | joystick [SECONDS] | all]\n";
    if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
        std::fputs(usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string mode = argc > 2 ? argv[2] : "all";
    if (mode != "bytes" && mode != "startup" && mode != "joystick" && mode != "all") {
        std::fprintf(stderr, "kx_program_bench: unknown part \"%s\"\n%s", mode.c_str(), usage);
        return 2;
    }
    build_dir = fs::absolute(argv[1]).string();
    // A build folder without the programs would measure nothing and print
    // noughts as if they were figures.
    for (const char* program : {"cardsetup", "kx_ncurses_peer"})
        if (access((build_dir + "/" + program).c_str(), X_OK) != 0) {
            std::fprintf(stderr, "kx_program_bench: no %s in %s (build the benchmarks there first)\n",
                         program, build_dir.c_str());
            return 2;
        }
    char templ[] = "/tmp/kx-program-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    work = templ;
    signal(SIGPIPE, SIG_IGN);
    if (mode == "bytes" || mode == "all") {
        std::vector<std::string> terms;
        for (int i = 3; mode == "bytes" && i < argc; ++i) terms.push_back(argv[i]);
        if (terms.empty()) terms = {"xterm-256color", "tmux-256color", "linux", "vt100"};
        for (const std::string& term : terms) bytes_on(term);
    }
    if (mode == "startup" || mode == "all") startup(mode == "startup" && argc > 3 ? std::atoi(argv[3]) : 21);
    if (mode == "joystick" || mode == "all")
        joystick(mode == "joystick" && argc > 3 ? std::atoi(argv[3]) : 10);
    fs::remove_all(work);
    return 0;
}
