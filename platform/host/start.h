// The start-up of a program on Linux: the arguments answered, the platform
// made ready from the environment, the program run and the machine given back.
#pragma once

#include <string>

namespace host {

// An option of a program besides -h, --help and --version. A program takes
// at most one of its options; one with a value takes it as the next argument
// or after "=" (--level 5, --level=5), a whole number from lowest to highest.
struct option {
    const char* name;   // "--level"
    const char* value;  // what the value is, for the lines that name it ("a level"); nullptr: none
    int lowest = 0;
    int highest = 0;
};

// What the start-up needs to know of a program besides its entry.
struct program {
    const char* name;   // in --version and the notes on standard error
    const char* help;   // what --help prints
    bool shows_screen;  // needs a terminal that can show the 80x25 screen (when no option is given)
    const option* options = nullptr;  // its options, ended by one without a name
};

extern const program cardsetup_program;
extern const program kxvalue_program;

// The option that the arguments gave (nullptr: none) and its value.
struct chosen_option {
    const option* given = nullptr;
    int value = 0;
};
const chosen_option& chosen();

// C:\KX_DATA's path on Linux, printable, for the lines that name it.
std::string settings_file_shown();
// After C:\KX_DATA could not be opened for reading: false when it is not
// there (nor drive C's folder), so that there is nothing to read; true when
// it is there but could not be read, with the reason in why.
bool settings_there(std::string& why);

// main's work for a program: -h, --help and --version answered; the
// program's options taken (a mistake in them ends the run with one line and
// status 2 before anything is done); "--" ends the options; any other
// argument ignored with a note; the drive C folder, the ports (KX_HARDWARE)
// and, for a program that shows the screen, the terminal checked; then entry
// runs, and the files, ports and terminal are given back. Gives the exit
// status.
int run(int argc, char** argv, const program& which, int (*entry)());

}  // namespace host
