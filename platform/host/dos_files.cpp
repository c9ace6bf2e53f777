// placeholder: being written
#include "platform/host/dos_files.h"

#include "platform/platform.h"

namespace host {
namespace {
std::filesystem::path drive_c_folder, current_folder;
}
void set_drive_c(const std::filesystem::path& folder) { drive_c_folder = folder; }
void set_current_dir(const std::filesystem::path& folder) { current_folder = folder; }
const std::filesystem::path& drive_c() { return drive_c_folder; }
const std::filesystem::path& current_dir() { return current_folder; }
std::optional<std::filesystem::path> resolve_dos_path(const std::string&) { return std::nullopt; }
void close_all_files() {}
}  // namespace host

namespace platform {
int file_open(const char*, file_mode) { return no_file; }
int file_get(int) { return -1; }
bool file_put(int, u8) { return false; }
bool file_close(int) { return true; }
}  // namespace platform
