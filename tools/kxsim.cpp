// kxsim: shows and changes the simulated PC kept in the state file
// ($KX_SIM_FILE, else $XDG_STATE_HOME/kx/sim, else ~/.local/state/kx/sim).
//
//   kxsim [show]                      prints the state, one item a line
//   kxsim reset                       the defaults
//   kxsim card present|absent         plugs or pulls the card
//   kxsim level N                     the register as if level N (1-16) had been written
//   kxsim joystick a|b X Y            a stick at readings X, Y (0-4095)
//   kxsim joystick a|b none|sweep     unplugs a stick, or sweeps it over its range
//   kxsim button a1|a2|b1|b2 down|up  presses or releases a button
//
// A change is written atomically and then the new state is printed. Problems
// with the file (lines that cannot be read) are told on standard error; the
// items concerned keep their defaults. Bad arguments print the usage line on
// standard error and exit 2; a file that cannot be written exits 1.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/sim_state_file.h"

namespace {

const char usage_line[] =
    "usage: kxsim [show | reset | card present|absent | level 1-16 | joystick a|b X Y | "
    "joystick a|b none|sweep | button a1|a2|b1|b2 down|up]  (a change prints the new state)\n";

int usage() {
    std::fputs(usage_line, stderr);
    return 2;
}

// Applies the command in args to state; false when the arguments are bad.
bool apply_command(const std::vector<std::string>& args, sim::pc_state& state) {
    const std::string& verb = args[0];
    std::size_t n = args.size();
    if (verb == "reset" && n == 1) {
        state = sim::pc_state{};
        return true;
    }
    if (verb == "card" && n == 2 && (args[1] == "present" || args[1] == "absent")) {
        state.card_present = args[1] == "present";
        return true;
    }
    int level;
    if (verb == "level" && n == 2 && host::read_number(args[1], 1, 16, level)) {
        state.set_level(level);
        return true;
    }
    if (verb == "joystick" && (n == 3 || n == 4) && (args[1] == "a" || args[1] == "b")) {
        sim::stick& s = args[1] == "a" ? state.a : state.b;
        int x, y;
        if (n == 3 && args[2] == "none") {
            s.mode = sim::stick_mode::absent;
            return true;
        }
        if (n == 3 && args[2] == "sweep") {
            s.mode = sim::stick_mode::sweep;
            return true;
        }
        if (n == 4 && host::read_number(args[2], 0, 4095, x) && host::read_number(args[3], 0, 4095, y)) {
            s = {sim::stick_mode::fixed, static_cast<u16>(x), static_cast<u16>(y)};
            return true;
        }
        return false;
    }
    if (verb == "button" && n == 3 && (args[2] == "down" || args[2] == "up")) {
        const char* const names[4] = {"a1", "a2", "b1", "b2"};
        for (int b = 0; b < 4; ++b) {
            if (args[1] != names[b]) continue;
            state.button_down[b] = args[2] == "down";
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool show = args.empty() || (args.size() == 1 && args[0] == "show");
    sim::pc_state change_check;
    if (!show && !apply_command(args, change_check)) return usage();

    std::filesystem::path file = host::default_sim_file();
    std::optional<host::state_file_lock> lock;
    if (!show) lock.emplace(file);  // a running program's card writes wait for this change
    sim::pc_state state;
    std::vector<std::string> problems;
    host::load_outcome outcome = host::load_sim_state(file, state, problems);
    for (const std::string& p : problems) std::fprintf(stderr, "kxsim: %s: %s\n", file.c_str(), p.c_str());
    if (outcome == host::load_outcome::failed && show) return 1;

    if (!show) {
        apply_command(args, state);
        std::string error;
        if (!host::save_sim_state(file, state, error)) {
            std::fprintf(stderr, "kxsim: %s\n", error.c_str());
            return 1;
        }
    }
    std::fputs(host::format_sim_state(state).c_str(), stdout);
    return 0;
}
