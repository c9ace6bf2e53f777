// What kxsim does, apart from finding its state file: a program of its own
// (tools/kxsim.cpp) and the fuzz target of its arguments use it. Its commands
// are the table in kxsim_command.cpp, which the usage line and --help show.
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

// The usage line that bad arguments print, and then what each command does.
void print_help(std::FILE* out);

}  // namespace kxsim
