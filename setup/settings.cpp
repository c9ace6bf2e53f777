// placeholder: being written
#include "setup/settings.h"

void write_settings() {}
bool read_settings() { return false; }
