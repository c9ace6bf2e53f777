// The executables that ship: every port goes to the hardware, and keys are
// DOS's own.
#include "platform/dos/hooks.h"

namespace dos::hooks {

bool port_read_word(u16, u16&) { return false; }
bool port_write_word(u16, u16) { return false; }
void key_wait() {}
void cells_written(u16) {}
void cga_accessed() {}
void key_read(u8) {}
bool disk_error() { return false; }
bool write_vanishes() { return false; }
bool disk_error_reading(const char*) { return false; }

}  // namespace dos::hooks
