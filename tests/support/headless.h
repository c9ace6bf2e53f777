// The headless platform that tests link the system with: display cells in
// memory, a script of keys, temporary drive C and current directory, recorded
// commands and standard output, and the simulated PC on an unpaced clock with
// a log of every port access.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/pc.h"

namespace headless {

// Thrown by read_key and key_waiting when the key script is used up, so that
// a test that runs out of keys fails instead of hanging.
struct out_of_keys : std::runtime_error {
    out_of_keys() : std::runtime_error("the key script ran out") {}
};

struct port_access {
    bool write;
    int width;  // 8 or 16
    std::uint16_t port;
    std::uint16_t value;
    bool interrupts_enabled;  // as they were at the access
};

// A fresh machine: blank cells, no keys, empty logs, new temporary drive C and
// current directory (the process's working directory is not changed), the
// simulated PC in its default state, every program-wide variable of the
// system at its initial value.
void reset();

// Key script. Each byte becomes one key byte; idle(n) makes key_waiting()
// answer false n times before the next byte becomes visible.
void keys(const std::string& bytes);
void key(std::uint8_t byte);
void idle(int polls);
// Runs f when the script reaches it: key_waiting() answers false for it (one
// pass of a polling loop) after f has run. Lets a test change what the ports
// show between passes.
void act(std::function<void()> f);
std::size_t keys_left();
// Called at every blocking key wait, before the key is taken (for recording
// what the screen shows there); reset() removes it.
void on_key_wait(std::function<void()> hook);

sim::machine& machine();
const std::vector<port_access>& port_log();
void clear_port_log();
// The port accesses at one port, in order.
std::vector<port_access> accesses_at(std::uint16_t port);

const std::vector<std::string>& commands();
const std::string& stdout_text();  // bytes as written (code page 437)

std::filesystem::path drive_c();
std::filesystem::path current_dir();
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);  // "" when missing
bool file_exists(const std::filesystem::path& path);

// The display.
platform::cell cell_at(int row, int col);  // 1-based
std::uint8_t glyph_at(int row, int col);
int text_colour_at(int row, int col);
int background_at(int row, int col);
std::string text_at(int row, int col, int length);  // code page 437 bytes
std::string screen_dump();                          // 25 lines of glyphs, for failure messages
int video_mode();                                   // 3 while taken, -1 before and after
bool cursor_shown();

}  // namespace headless
