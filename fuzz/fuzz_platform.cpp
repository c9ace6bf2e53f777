// The platform that the fuzz targets link the system with (see fuzz_support.h).
#include <unistd.h>

#include <string>
#include <system_error>

#include "fuzz/fuzz_support.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace fuzz_support {
namespace {

std::size_t written = 0;

struct scratch {
    fs::path folder;
    ~scratch() {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
};

}  // namespace

const fs::path& scratch_folder() {
    static scratch s;
    if (s.folder.empty()) {
        fs::path base = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string templ = (base / "kx-fuzz-XXXXXX").string();
        if (!mkdtemp(templ.data())) finding("cannot make a scratch folder");
        s.folder = templ;
    }
    return s.folder;
}

std::size_t stdout_bytes() { return written; }

}  // namespace fuzz_support

namespace platform {
namespace {
cell cells[screen_rows * screen_cols];
}

cell* screen_cells() { return cells; }
void screen_set_mode(i16) {}
void screen_set_cursor(bool, int row, int col) {
    if (row < 1 || row > screen_rows || col < 1 || col > screen_cols)
        fuzz_support::finding("cursor off the screen");
}
u8 read_key() { return 13; }
bool key_waiting() { return true; }
void run_command(const char*) {}
void stdout_write(const char* text) {
    while (*text++) ++fuzz_support::written;
}
u16 port_read_word(u16) { return 0xFFFF; }
void port_write_word(u16, u16) {}
u8 port_read_byte(u16) { return 0xFF; }
void port_write_byte(u16, u8) {}
void interrupts_disable() {}
void interrupts_enable() {}

}  // namespace platform
