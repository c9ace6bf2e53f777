// placeholder: being written
#include "setup/program.h"

void restore_console() {}
int cardsetup_main() { return 0; }
