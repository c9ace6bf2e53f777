#include "tools/kxsim_gamepad.h"

#include "platform/host/files/message_text.h"
#include "platform/host/sim/gamepad_source.h"
#include "platform/host/sim/sim_state_file.h"

namespace kxsim {
namespace {

const char* const no_support = "this build has no game controller support (it was built without SDL2)";

bool is_stick_command(const std::vector<std::string>& args) {
    return args.size() >= 3 && args.size() <= 5 && args[0] == "joystick" &&
           (args[1] == "a" || args[1] == "b") && args[2] == "gamepad";
}

}  // namespace

bool apply_gamepad_command(const std::vector<std::string>& args, sim::pc_state& state) {
    if (!is_stick_command(args)) return false;
    int pad = 1;
    sim::pad_side side = sim::pad_side::left;
    std::size_t i = 3;
    if (i < args.size() && host::read_number(args[i], 1, sim::max_pad_number, pad)) ++i;
    if (i < args.size() && (args[i] == "left" || args[i] == "right")) {
        side = args[i] == "left" ? sim::pad_side::left : sim::pad_side::right;
        ++i;
    }
    if (i != args.size()) return false;
    sim::stick& s = args[1] == "a" ? state.a : state.b;
    s.mode = sim::stick_mode::gamepad;
    s.pad = static_cast<u8>(pad);
    s.side = side;
    return true;
}

bool is_gamepads_command(const std::vector<std::string>& args) {
    return args.size() == 1 && args[0] == "gamepads";
}

int list_gamepads(std::FILE* out, std::FILE* err) {
    std::unique_ptr<host::gamepad_source> pads = host::make_gamepad_source();
    if (!pads) {
        std::fprintf(err, "kxsim: %s\n", no_support);
        return 1;
    }
    pads->poll();
    if (!pads->problem().empty()) {
        std::fprintf(err, "kxsim: %s\n", host::shown_text(pads->problem()).c_str());
        return 1;
    }
    std::vector<host::gamepad_source::controller> list = pads->controllers();
    if (list.empty()) std::fputs("no game controllers\n", out);
    for (const auto& c : list)
        std::fprintf(out, "%d %s%s\n", c.number, host::shown_text(c.name, 80).c_str(),
                     c.mapped ? "" : " (joystick without a mapping)");
    return 0;
}

void note_gamepad_stick(const std::vector<std::string>& args, const sim::pc_state& state, std::FILE* err) {
    if (!is_stick_command(args)) return;
    const sim::stick& s = args[1] == "a" ? state.a : state.b;
    std::unique_ptr<host::gamepad_source> pads = host::make_gamepad_source();
    if (!pads) {
        std::fprintf(err, "kxsim: note: %s; programs of this build read the stick as absent\n", no_support);
        return;
    }
    pads->poll();
    sim::pad_reading r;
    if (pads->problem().empty() && pads->read(s.pad, s.side, r)) return;
    std::fprintf(
        err, "kxsim: note: no game controller %d is plugged in now; the stick reads as absent until one is\n",
        s.pad);
}

}  // namespace kxsim
