/*
 * Hands the program's entry point to kxvalue_main and returns its status.
 */
#include "loader/kxvalue.h"
#include "platform/platform.h"

int program_main() { return kxvalue_main(); }
