#include "platform/host/files/safe_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace host {

int open_unnamed(int dir, const char* folder, int flags, mode_t mode) {
    return ::openat(dir, folder, flags | O_TMPFILE, mode);
}

int create_named(int dir, const temp_name_source& next_name, int flags, mode_t mode, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = next_name();
        int fd = ::openat(dir, name.c_str(), flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0) return fd;
        if (errno != EEXIST) break;
    }
    name.clear();
    return -1;
}

bool name_unnamed(int fd, int dir, const temp_name_source& next_name, std::string& name) {
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = next_name();
        int r = ::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW);
        if (r != 0 && errno == ENOENT) r = ::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH);
        if (r == 0) return true;
        if (errno != EEXIST) break;
    }
    name.clear();
    return false;
}

bool rename_into_place(int dir, const std::string& temp, const std::string& target) {
    if (::renameat(dir, temp.c_str(), dir, target.c_str()) != 0) return false;
    int folder = dir;
    if (dir == AT_FDCWD) {
        std::filesystem::path parent = std::filesystem::path(target).parent_path();
        folder = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return true;
    }
    ::fsync(folder);
    if (folder != dir) ::close(folder);
    return true;
}

}  // namespace host
