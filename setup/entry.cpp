/*
 * Starts the program by running cardsetup_main() and returning its result.
 */
#include "platform/platform.h"
#include "setup/program.h"

int program_main() { return cardsetup_main(); }
