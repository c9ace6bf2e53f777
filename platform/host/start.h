// The start-up of a program on Linux: the arguments answered, the platform
// made ready from the environment, the program run and the machine given back.
#pragma once

namespace host {

// What the start-up needs to know of a program besides its entry.
struct program {
    const char* name;   // in --version and the notes on standard error
    const char* help;   // what --help prints
    bool shows_screen;  // needs a terminal that can show the 80x25 screen
};

extern const program cardsetup_program;
extern const program kxvalue_program;

// main's work for a program: -h, --help and --version answered, any other
// argument ignored with a note, the drive C folder, the ports (KX_HARDWARE)
// and, for a program that shows the screen, the terminal checked; then entry
// runs, and the files, ports and terminal are given back. Gives the exit
// status.
int run(int argc, char** argv, const program& which, int (*entry)());

}  // namespace host
