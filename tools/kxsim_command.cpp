#include "tools/kxsim_command.h"

#include "platform/host/sim_state_file.h"
#include "tools/kxsim_gamepad.h"

namespace kxsim {
namespace {

const char usage_line[] =
    "usage: kxsim [show | reset | card present|absent | level 1-16 | joystick a|b X Y | "
    "joystick a|b none|sweep | joystick a|b gamepad [1-99] [left|right] | gamepads | "
    "button a1|a2|b1|b2 down|up]  (a change prints the new state)\n";

// Applies the command in args to state; false when the arguments are bad.
bool apply_command(const std::vector<std::string>& args, sim::pc_state& state) {
    const std::string& verb = args[0];
    std::size_t n = args.size();
    if (apply_gamepad_command(args, state)) return true;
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

int run(const std::vector<std::string>& args, const std::filesystem::path& file, std::FILE* out,
        std::FILE* err) {
    bool show = args.empty() || (args.size() == 1 && args[0] == "show");
    if (is_gamepads_command(args)) return list_gamepads(out, err);
    sim::pc_state change_check;
    if (!show && !apply_command(args, change_check)) {
        std::fputs(usage_line, err);
        return 2;
    }
    std::string why;
    if (!host::sim_file_usable(file, why)) {
        std::fprintf(err, "kxsim: %s; KX_SIM_FILE must name a regular file (or one to create)\n",
                     why.c_str());
        return 1;
    }

    // A running program's card writes wait for this change; a show waits for
    // a change being made, and creates a missing file under the lock too.
    host::state_file_lock lock(file);
    sim::pc_state state;
    std::vector<std::string> problems;
    host::load_outcome outcome = host::load_sim_state(file, state, problems);
    for (const std::string& p : problems) std::fprintf(err, "kxsim: %s: %s\n", file.c_str(), p.c_str());
    if (outcome == host::load_outcome::failed && show) return 1;

    if (!show) {
        apply_command(args, state);
        std::string error;
        if (!host::save_sim_state(file, state, error)) {
            std::fprintf(err, "kxsim: %s\n", error.c_str());
            return 1;
        }
    }
    std::fputs(host::format_sim_state(state).c_str(), out);
    note_gamepad_stick(args, state, err);
    return 0;
}

}  // namespace kxsim
