// kxvalue: reads the level character, byte 0 of C:\KX_DATA, in text mode and
// writes that level into the card's speed register. It shows nothing.
#include "loader/kxvalue.h"

#include "hardware/speed_register.h"
#include "platform/platform.h"
#include "setup/settings_format.h"

loader_state loader;

int kxvalue_main() {
    int file = platform::file_open(settings_path, platform::file_mode::read_text);
    if (file == platform::no_file) {
        loader.outcome = loader_outcome::no_file;
        return 0;
    }
    // In text mode a first byte 26 reads as the end of the file. An empty
    // file, or a first byte 255, leaves the card alone.
    i16 level;
    loader.outcome = loader_outcome::no_level;
    if (level_of_byte(platform::file_get(file), level)) {
        // No range check: a level outside 1 to 16 is encoded and written
        // all the same (level 0 writes 0xFFF8).
        loader.speedset = level;
        setport(static_cast<i16>(loader.speedset - 1));
        loader.outcome = loader_outcome::level_set;
    }
    // A read that failed before the first byte gave no level.
    if (!platform::file_close(file) && loader.outcome == loader_outcome::no_level)
        loader.outcome = loader_outcome::read_failed;
    return 0;
}
