// placeholder: being written
#include "setup/state.h"

program_state state;
