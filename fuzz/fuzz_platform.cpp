// The platform that the fuzz targets link the system with (see fuzz_support.h).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

// The process of a scratch folder's name ("kx-fuzz-PID-XXXXXX"), or 0.
pid_t scratch_owner(const std::string& name) {
    const std::string prefix = "kx-fuzz-";
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    pid_t pid = 0;
    std::size_t i = prefix.size();
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9' && pid < 1 << 28; ++i)
        pid = pid * 10 + (name[i] - '0');
    return i < name.size() && name[i] == '-' ? pid : 0;
}

// Removes the scratch folders of processes that ended without removing their
// own (a finding aborts, a time-out kills).
void remove_stale_scratch(const fs::path& base) {
    std::error_code ec;
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        pid_t owner = scratch_owner(it->path().filename().string());
        if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) {
            std::error_code remove_ec;
            fs::remove_all(it->path(), remove_ec);
        }
    }
}

}  // namespace

const fs::path& scratch_folder() {
    static scratch s;
    if (s.folder.empty()) {
        // KX_FUZZ_SCRATCH: a folder of the whole run, which its script removes
        // however the targets end.
        const char* given = std::getenv("KX_FUZZ_SCRATCH");
        fs::path base = given && *given                 ? fs::path(given)
                        : access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                        : fs::temp_directory_path();
        remove_stale_scratch(base);
        std::string templ = (base / ("kx-fuzz-" + std::to_string(::getpid()) + "-XXXXXX")).string();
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
