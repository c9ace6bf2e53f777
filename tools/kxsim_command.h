// What kxsim does, apart from finding its state file: a program of its own
// (tools/kxsim.cpp) and the fuzz target of its arguments use it.
//
//   kxsim [show]                      prints the state, one item a line
//   kxsim reset                       the defaults
//   kxsim card present|absent         plugs or pulls the card
//   kxsim level N                     the register as if level N (1-16) had been written
//   kxsim joystick a|b X Y            a stick at readings X, Y (1-133)
//   kxsim joystick a|b none|sweep     unplugs a stick, or sweeps it over its range
//   kxsim button a1|a2|b1|b2 down|up  presses or releases a button
//   kxsim joystick a|b gamepad [N] [left|right], kxsim gamepads: see kxsim_gamepad.h
//
// A change is made under the state file's lock on the file as it is at that
// moment, touches only the item it names, is written atomically, and then the
// new state is printed. Problems with the file (lines that cannot be read)
// are told on standard error; the items concerned keep their defaults. Bad
// arguments print one line naming the word that is wrong and what was
// expected, then the usage line, on standard error, and exit 2. A state file
// path that holds something other than a regular file (a device, a FIFO, a
// folder, a symbolic link) is refused in one line with exit 1 before anything
// is written; so is a file that cannot be written.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kxsim {

// Runs kxsim with args (those after the program's name) on the state file
// `file`, printing to out and err; returns the exit status.
int run(const std::vector<std::string>& args, const std::filesystem::path& file, std::FILE* out,
        std::FILE* err);

// The usage line that bad arguments print.
void print_usage(std::FILE* out);

}  // namespace kxsim
