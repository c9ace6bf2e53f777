// cardsetup's program state, at its initial values before main runs.
#include "setup/state.h"

program_state state;
