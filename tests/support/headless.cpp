/*
 * Stands in for the screen, keyboard, ports and command runner, so that a test can run the system
 * in one process and look at the result. All of it works on the single world object: the headless
 * functions fill and read it for the test, and the platform functions at the end do so for the
 * system under test. A test calls reset() first, since drive C and the current directory have no
 * folder before that, then scripts keys, runs code and inspects cells, logs and files.
 */
#include "tests/support/headless.h"

#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

#include "loader/kxvalue.h"
#include "platform/host/files/dos_files.h"
#include "state/program_wide.h"

namespace headless {
namespace {

// One step of the key script: a key byte, a run of idle polls or an action. Steps are taken from
// the front, by read_key and key_waiting.
struct key_event {
    bool is_idle;
    int value;                     // the byte, or the idle polls left
    std::function<void()> action;  // an idle poll that runs it first
};

struct world {
    platform::cell cells[platform::screen_rows * platform::screen_cols];
    int mode = -1;
    bool cursor = true;
    std::deque<key_event> script;
    sim::machine pc;
    std::vector<port_access> log;
    std::vector<std::string> commands;
    std::string out;
    std::filesystem::path root;
    std::function<void()> key_wait_hook;
};

// Built at the first call, so it is ready even for code that runs before main.
world& the_world() {
    static world w;
    return w;
}

// The temporary folder of the process, removed at its exit. Never destroyed,
// so that the path is still there when the exit handler runs.
std::filesystem::path& temporary_root() {
    static std::filesystem::path* const root = new std::filesystem::path;
    return *root;
}

void remove_temporary_root() {
    // With an error code a failed removal is ignored; an exception thrown in an exit handler would
    // end the process.
    std::error_code ec;
    if (!temporary_root().empty()) std::filesystem::remove_all(temporary_root(), ec);
}

void blank_cells() {
    // Glyph 32 is a space, here in colour 7 on background 0.
    for (auto& c : the_world().cells) c = {32, platform::make_attr(7, 0)};
}

}  // namespace

void reset() {
    world& w = the_world();
    // Open files may lie in the folders removed next, so they are closed first.
    host::close_all_files();
    if (!w.root.empty()) std::filesystem::remove_all(w.root);
    std::string templ = (std::filesystem::temp_directory_path() / "kx-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so templ holds the real path afterwards.
    if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a temporary folder");
    w.root = templ;
    // The static makes the registration happen once, however often reset() runs.
    static const bool removed_at_exit = std::atexit(remove_temporary_root) == 0;
    (void)removed_at_exit;
    // The exit handler needs to know just the newest folder, as each reset() has already removed
    // the one before.
    temporary_root() = w.root;
    std::filesystem::create_directories(w.root / "drive_c");
    std::filesystem::create_directories(w.root / "cwd");
    host::set_drive_c(w.root / "drive_c");
    host::set_current_dir(w.root / "cwd");
    blank_cells();
    w.mode = -1;
    w.cursor = true;
    w.script.clear();
    w.pc = sim::machine{};
    w.log.clear();
    w.commands.clear();
    w.out.clear();
    w.key_wait_hook = nullptr;
    // Each program's program-wide variables.
    program_wide = program_variables{};
    loader = loader_state{};
}

void keys(const std::string& bytes) {
    for (unsigned char c : bytes) key(c);
}
void key(std::uint8_t byte) { the_world().script.push_back({false, byte, nullptr}); }
void idle(int polls) {
    if (polls > 0) the_world().script.push_back({true, polls, nullptr});
}
// The 1 makes an empty function count as one plain idle poll.
void act(std::function<void()> f) { the_world().script.push_back({true, 1, std::move(f)}); }
std::size_t keys_left() {
    std::size_t n = 0;
    for (const auto& e : the_world().script)
        if (!e.is_idle) ++n;
    return n;
}

void on_key_wait(std::function<void()> hook) { the_world().key_wait_hook = std::move(hook); }

sim::machine& machine() { return the_world().pc; }
const std::vector<port_access>& port_log() { return the_world().log; }
void clear_port_log() { the_world().log.clear(); }
std::vector<port_access> accesses_at(std::uint16_t port) {
    std::vector<port_access> result;
    for (const auto& a : the_world().log)
        if (a.port == port) result.push_back(a);
    return result;
}

const std::vector<std::string>& commands() { return the_world().commands; }
const std::string& stdout_text() { return the_world().out; }

std::filesystem::path drive_c() { return the_world().root / "drive_c"; }
std::filesystem::path current_dir() { return the_world().root / "cwd"; }

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
std::string read_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
bool file_exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }

platform::cell cell_at(int row, int col) {
    // Row and column must lie on the screen: row 25, column 80 is index 24 * 80 + 79 = 1999.
    return the_world().cells[(row - 1) * platform::screen_cols + (col - 1)];
}
std::uint8_t glyph_at(int row, int col) { return cell_at(row, col).code; }
int text_colour_at(int row, int col) { return cell_at(row, col).attr & 15; }
// Bits 4 to 6 are the background and bit 7 is left out: attribute 0x9E gives background 1 and text
// colour 14.
int background_at(int row, int col) { return (cell_at(row, col).attr >> 4) & 7; }
std::string text_at(int row, int col, int length) {
    std::string s;
    // Stops at the right edge, so five characters from column 79 come back as two.
    for (int i = 0; i < length && col + i <= platform::screen_cols; ++i)
        s += static_cast<char>(glyph_at(row, col + i));
    return s;
}
std::string screen_dump() {
    std::string s;
    for (int r = 1; r <= platform::screen_rows; ++r) {
        for (int c = 1; c <= platform::screen_cols; ++c) {
            std::uint8_t g = glyph_at(r, c);
            s += (g >= 32 && g < 127) ? static_cast<char>(g) : '.';
        }
        s += '\n';
    }
    return s;
}
int video_mode() { return the_world().mode; }
bool cursor_shown() { return the_world().cursor; }

}  // namespace headless

// ---- The platform functions, for the system under test ----------------------

namespace platform {

// reset() blanks this array in place, so a pointer taken earlier stays valid.
cell* screen_cells() { return headless::the_world().cells; }
void screen_set_mode(i16 mode) {
    // Other modes leave the recorded one as it was.
    if (mode == 3 || mode == -1) headless::the_world().mode = mode;
}
void screen_set_cursor(bool shown, int, int) { headless::the_world().cursor = shown; }

u8 read_key() {
    if (headless::the_world().key_wait_hook) headless::the_world().key_wait_hook();
    auto& script = headless::the_world().script;
    // A blocking read skips idle polls at once, whatever their number, but still runs the actions
    // among them in order.
    while (!script.empty() && script.front().is_idle) {
        // The step leaves the script before its action runs, so an action that adds keys or clears
        // the script works on what remains.
        auto action = std::move(script.front().action);
        script.pop_front();
        if (action) action();
    }
    if (script.empty()) throw headless::out_of_keys();
    u8 byte = static_cast<u8>(script.front().value);
    script.pop_front();
    return byte;
}

bool key_waiting() {
    auto& script = headless::the_world().script;
    if (script.empty()) throw headless::out_of_keys();
    auto& front = script.front();
    // The key stays in the script until read_key takes it, so asking again gives true again.
    if (!front.is_idle) return true;
    if (front.action) {
        auto action = std::move(front.action);
        script.pop_front();
        action();
        return false;
    }
    // After idle(3) the count goes 2, 1, 0 over three false answers, and the fourth call sees the
    // next step.
    if (--front.value <= 0) script.pop_front();
    return false;
}

void run_command(const char* name) { headless::the_world().commands.emplace_back(name); }
void stdout_write(const char* text) { headless::the_world().out += text; }

u16 port_read_word(u16 port) {
    auto& w = headless::the_world();
    u16 v = w.pc.read_word(port);
    // Logged after the access, because the entry needs the value read. The interrupt flag lets a
    // test check that a sequence ran with interrupts off.
    w.log.push_back({false, 16, port, v, w.pc.interrupts_enabled()});
    return v;
}
void port_write_word(u16 port, u16 value) {
    auto& w = headless::the_world();
    w.pc.write_word(port, value);
    w.log.push_back({true, 16, port, value, w.pc.interrupts_enabled()});
}
u8 port_read_byte(u16 port) {
    auto& w = headless::the_world();
    u8 v = w.pc.read_byte(port);
    w.log.push_back({false, 8, port, v, w.pc.interrupts_enabled()});
    return v;
}
void port_write_byte(u16 port, u8 value) {
    auto& w = headless::the_world();
    w.pc.write_byte(port, value);
    w.log.push_back({true, 8, port, value, w.pc.interrupts_enabled()});
}
void interrupts_disable() { headless::the_world().pc.set_interrupts(false); }
void interrupts_enable() { headless::the_world().pc.set_interrupts(true); }

}  // namespace platform
