// placeholder: being written
#include "platform/platform.h"

namespace platform {
void run_command(const char*) {}
void stdout_write(const char*) {}
}  // namespace platform
