// cardsetup's program-wide variables, at their initial values before main
// runs.
#include "state/program_wide.h"

namespace {

program_variables initial_program_variables() { return program_variables{}; }

}  // namespace

// Given its values at start-up (the function's result is built in place),
// not stored whole in the program: on DOS the message table alone would take
// 16 KB of the .COM file. The start-up code of each platform runs it before
// main, after the zeroed data is cleared.
program_variables program_wide = initial_program_variables();
