// kxsim's game controller commands (see tools/kxsim_command.h):
//
//   kxsim joystick a|b gamepad [N] [left|right]   the stick follows controller
//                                                  N's (1 by default) left
//                                                  (default) or right stick
//   kxsim gamepads                                 lists the controllers seen
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/pc.h"

namespace kxsim {

// Whether args are a gamepad stick command; when they are, state is changed.
// False for other commands and for bad arguments.
bool apply_gamepad_command(const std::vector<std::string>& args, sim::pc_state& state);

// Whether args are `gamepads`.
bool is_gamepads_command(const std::vector<std::string>& args);
// Lists the controllers on out, one a line ("1 Xbox 360 Controller"), or
// says that there are none; the exit status (1 when the build has no
// game controller support or they cannot be read).
int list_gamepads(std::FILE* out, std::FILE* err);

// After a change to a gamepad stick: a note on err when that controller is
// not there now or the build cannot read controllers.
void note_gamepad_stick(const std::vector<std::string>& args, const sim::pc_state& state, std::FILE* err);

// The state as kxsim prints it: the state file's lines, with a gamepad stick
// whose controller is not there now marked "(not plugged in)" (or, when no
// controller can be read, "(controllers cannot be read)").
std::string describe_state(const sim::pc_state& state);

}  // namespace kxsim
