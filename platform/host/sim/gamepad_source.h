// The host's game controllers as the source of the simulated PC's gamepad
// sticks (sim::stick_source), through SDL2's game controller support: no
// window and no video, only the joystick and game controller subsystems,
// started at the first poll.
//
// Numbering: controllers are numbered from 1 in the order they are found;
// one that is unplugged leaves its number free, so that its stick reads as
// absent, and the next controller plugged in takes the lowest free number
// (a controller pulled and plugged in again gets its number back while no
// other one went meanwhile). A controller that
// SDL knows how to map gives its left stick with the south and east buttons
// and its right stick with the west and north ones, by position whatever
// their labels; a joystick without a mapping gives axes 0 and 1 with buttons
// 0 and 1 as its left stick, axes 2 and 3 with buttons 2 and 3 as its right.
// Without SDL2 at build time, there is no source.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/pc.h"

namespace host {

// Whether this build has game controller support.
bool gamepads_supported();

class gamepad_source : public sim::stick_source {
  public:
    struct controller {
        int number;  // from 1
        std::string name;
        bool mapped;  // a game controller mapping, not a bare joystick
    };
    // The controllers seen at the last poll.
    virtual std::vector<controller> controllers() = 0;
    // Why the controllers cannot be read ("" while they can).
    virtual std::string problem() = 0;
};

// nullptr when the build has no game controller support.
std::unique_ptr<gamepad_source> make_gamepad_source();

// The input devices in folder (event* and js*, as SDL reads controllers on
// Linux) that this process may not open, each as "NAME: reason", in name
// order. SDL skips such a device in silence, so a controller there is not
// seen; the folder is /dev/input but for tests.
std::vector<std::string> closed_input_devices(const std::string& folder = "/dev/input");

// A run as root or with capabilities loads no library (SDL2, and what it
// loads in turn) for a state file that another user may change: told
// whether the state file is the run's own (sim_file_is_own), before any
// source is polled, such a run reads no game controllers from then on.
void refuse_gamepads_unless_own(bool own_file);
// Why this run reads no game controllers, "" when it may. Its sources'
// problem() says the same, and their sticks read as absent.
const std::string& gamepads_refusal();

}  // namespace host
