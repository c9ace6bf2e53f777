/*
 * Handles the gamepad form of the joystick command, lists the controllers, and tells when a
 * stick's controller cannot be read. Parsing changes only the state it is given and does not ask
 * whether the controller exists, so a stick can be set to one that is not plugged in; a note or a
 * mark in the printed state says so afterwards. The list, the notes and the marks share one
 * controller source, polled once, so they agree within a run.
 */
#include "tools/kxsim_gamepad.h"

#include "platform/host/files/message_text.h"
#include "platform/host/sim/gamepad_source.h"
#include "platform/host/sim/sim_state_file.h"

namespace kxsim {
namespace {

const char* const no_support = "this build has no game controller support (it was built without SDL2)";

// The host's controllers, polled once for the whole command; nullptr in a
// build without game controller support.
host::gamepad_source* polled_pads() {
    // Made at the first call, so commands that ask nothing about controllers do not create it. The
    // static keeps ownership: callers must not delete the pointer they get.
    static std::unique_ptr<host::gamepad_source> pads = host::make_gamepad_source();
    static bool polled = false;
    if (pads && !polled) {
        pads->poll();
        polled = true;
    }
    return pads.get();
}

// Whether the stick's controller can be read now.
bool plugged_in(const sim::stick& s) {
    host::gamepad_source* pads = polled_pads();
    sim::pad_reading r;
    // The reading itself is dropped; only whether it could be taken counts.
    return pads && pads->problem().empty() && pads->read(s.pad, s.side, r);
}

// Checks the three fixed words and leaves room for two optional ones without looking at them:
// "joystick a gamepad left 2" passes here, and apply_gamepad_command refuses it.
bool is_stick_command(const std::vector<std::string>& args) {
    return args.size() >= 3 && args.size() <= 5 && args[0] == "joystick" &&
           (args[1] == "a" || args[1] == "b") && args[2] == "gamepad";
}

}  // namespace

void note_closed_devices(const std::vector<std::string>& closed, std::FILE* err) {
    if (closed.empty()) return;
    constexpr std::size_t named = 4;
    std::string list;
    for (std::size_t i = 0; i < closed.size() && i < named; ++i)
        list += (i ? ", " : "") + host::shown_text(closed[i], 80);
    // With six closed devices, four are named and " and 2 more" follows.
    if (closed.size() > named) list += " and " + std::to_string(closed.size() - named) + " more";
    std::fprintf(err,
                 "kxsim: %zu input device%s in /dev/input could not be opened (%s), so a game controller "
                 "among them is not seen: at the machine's own seat they are the user's; elsewhere the user "
                 "may need to be in the input group\n",
                 closed.size(), closed.size() == 1 ? "" : "s", list.c_str());
}

bool apply_gamepad_command(const std::vector<std::string>& args, sim::pc_state& state) {
    if (!is_stick_command(args)) return false;
    int pad = 1;
    sim::pad_side side = sim::pad_side::left;
    std::size_t i = 3;
    // A word that is no number in range is not consumed but tried as the side next: "joystick b
    // gamepad right" keeps controller 1 and takes the right stick.
    if (i < args.size() && host::read_number(args[i], 1, sim::max_pad_number, pad)) ++i;
    if (i < args.size() && (args[i] == "left" || args[i] == "right")) {
        side = args[i] == "left" ? sim::pad_side::left : sim::pad_side::right;
        ++i;
    }
    // A word left over makes the command bad. Nothing has been written to state yet, so the caller
    // can go on to word the mistake.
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
    host::gamepad_source* pads = polled_pads();
    if (!pads) {
        std::fprintf(err, "kxsim: %s\n", no_support);
        return 1;
    }
    if (!pads->problem().empty()) {
        std::fprintf(err, "kxsim: %s\n", host::shown_text(pads->problem()).c_str());
        return 1;
    }
    std::vector<host::gamepad_source::controller> list = pads->controllers();
    // Finding none is not an error: the loop below prints nothing and the status is 0.
    if (list.empty()) {
        std::fputs("no game controllers\n", out);
        note_closed_devices(host::closed_input_devices(), err);
    }
    for (const auto& c : list)
        std::fprintf(out, "%d %s%s\n", c.number, host::shown_text(c.name, 80).c_str(),
                     c.mapped ? "" : " (joystick without a mapping)");
    return 0;
}

void note_gamepad_stick(const std::vector<std::string>& args, const sim::pc_state& state, std::FILE* err) {
    if (!is_stick_command(args)) return;
    const sim::stick& s = args[1] == "a" ? state.a : state.b;
    host::gamepad_source* pads = polled_pads();
    if (!pads) {
        std::fprintf(err, "kxsim: note: %s; programs of this build read the stick as absent\n", no_support);
        return;
    }
    // Tested before plugged_in, which is false for this case too and would blame a missing
    // controller.
    if (!pads->problem().empty()) {
        std::fprintf(err, "kxsim: note: %s; the stick reads as absent meanwhile\n", pads->problem().c_str());
        return;
    }
    if (plugged_in(s)) return;
    std::fprintf(
        err, "kxsim: note: no game controller %d is plugged in now; the stick reads as absent until one is\n",
        s.pad);
}

}  // namespace kxsim

namespace kxsim {

std::string describe_state(const sim::pc_state& state) {
    std::string text = host::format_sim_state(state);
    for (const char* item : {"joystick_a ", "joystick_b "}) {
        // Index 9 is the letter after "joystick_".
        const sim::stick& s = item[9] == 'a' ? state.a : state.b;
        if (s.mode != sim::stick_mode::gamepad || plugged_in(s)) continue;
        host::gamepad_source* pads = polled_pads();
        const char* mark =
            pads && pads->problem().empty() ? " (not plugged in)" : " (controllers cannot be read)";
        // Searched afresh for each stick, since a mark put in for the first shifts the text after
        // it. The mark goes before the line's newline.
        const std::size_t line = text.find(item);
        const std::size_t end = line == std::string::npos ? line : text.find('\n', line);
        if (end != std::string::npos) text.insert(end, mark);
    }
    return text;
}

}  // namespace kxsim
