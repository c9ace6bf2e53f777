// placeholder: being written
#include "platform/platform.h"

namespace platform {
namespace {
cell cells[screen_rows * screen_cols];
}
cell* screen_cells() { return cells; }
void screen_set_mode(i16) {}
void screen_set_cursor(bool, int, int) {}
// 27 is Escape; with key_waiting always true, a caller polling for a key never waits.
u8 read_key() { return 27; }
bool key_waiting() { return true; }
}  // namespace platform
