// kxvalue: reads the level character, byte 0 of C:\KX_DATA, in text mode and
// writes that level into the card's speed register. It shows nothing.
#include "loader/kxvalue.h"

#include "hardware/speed_register.h"
#include "platform/platform.h"

loader_state loader;

namespace {

constexpr const char* settings_file = "C:\\KX_DATA";
constexpr int level_base = 48;
constexpr int unset_level_byte = 255;

}  // namespace

int kxvalue_main() {
    int file = platform::file_open(settings_file, platform::file_mode::read_text);
    if (file == platform::no_file) return 0;
    // In text mode a first byte 26 reads as the end of the file. An empty
    // file, or a first byte 255, leaves the card alone.
    int level_byte = platform::file_get(file);
    if (level_byte >= 0 && level_byte != unset_level_byte) {
        // No range check: a level outside 1 to 16 is encoded and written
        // all the same (level 0 writes 0xFFF8).
        loader.speedset = static_cast<i16>(static_cast<i8>(level_byte) - level_base);
        setport(static_cast<i16>(loader.speedset - 1));
    }
    platform::file_close(file);
    return 0;
}
