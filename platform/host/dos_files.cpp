// Files by DOS path on Linux.
//
// Drive C is a folder and a name without a drive is in the current directory.
// The drive letter and every name match case-insensitively; an existing entry
// whose name matches is used, a new name keeps the case as written. A path
// that would end up outside its folder (through ".." or a symbolic link) names
// nothing.
//
// Files are byte streams over a small fixed table of handles. A file opened for
// writing goes to a temporary file in the same folder, which closing renames
// over the old file only when every write and the flush to the disk succeeded,
// so the file always holds either its old or its new contents whole.
#include "platform/host/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"
#include "platform/text_stream.h"

namespace fs = std::filesystem;

namespace host {
namespace {

fs::path drive_c_folder, current_folder;

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The entry of folder whose name matches name: the exact spelling when it is
// there, else the first case-insensitive match in sorted order (so the choice
// does not depend on the order the folder lists its entries in), else name as
// written.
std::string matching_entry(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    std::string best;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (entry == name) return name;
        if (same_name(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    return best.empty() ? name : best;
}

// True when path lies inside folder, both taken with every symbolic link
// followed.
bool stays_inside(const fs::path& folder, const fs::path& path) {
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec) return false;
    fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto r = root.begin();
    auto p = real.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == real.end() || *p != *r) return false;
    return p != real.end();
}

}  // namespace

void set_drive_c(const fs::path& folder) { drive_c_folder = folder; }
void set_current_dir(const fs::path& folder) { current_folder = folder; }
const fs::path& drive_c() { return drive_c_folder; }
const fs::path& current_dir() {
    if (current_folder.empty()) {
        std::error_code ec;
        current_folder = fs::current_path(ec);
    }
    return current_folder;
}

std::optional<fs::path> resolve_dos_path(const std::string& dos_path) {
    std::string rest = dos_path;
    fs::path base;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (fold(rest[0]) != 'c') return std::nullopt;
        base = drive_c();
        rest.erase(0, 2);
    } else {
        base = current_dir();
    }
    if (base.empty()) return std::nullopt;

    // A leading "\" names the root of the folder, which is where a name
    // without one starts too: drive C's current directory is its root.
    std::vector<std::string> names;
    std::string name;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') {
            name += rest[i];
            continue;
        }
        if (name == "..") {
            if (names.empty()) return std::nullopt;
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
    }
    if (names.empty()) return std::nullopt;

    fs::path path = base;
    for (const auto& n : names) path /= matching_entry(path, n);
    if (!stays_inside(base, path)) return std::nullopt;
    return path;
}

// ---- The handle table ------------------------------------------------------

namespace {

constexpr int max_files = 8;
constexpr std::size_t buffer_size = 4096;

struct open_file {
    bool in_use = false;
    platform::file_mode mode = platform::file_mode::read_binary;
    int fd = -1;
    unsigned char buffer[buffer_size];
    std::size_t pos = 0;  // reading: the next byte of the buffer
    std::size_t len = 0;  // reading: bytes in the buffer; writing: bytes not yet written
    bool raw_end = false;
    bool failed = false;  // writing: a write did not succeed
    platform::text_decoder text;
    fs::path target, temp;  // writing: the file to replace and the one being written
};

open_file files[max_files];

open_file* file_of(int handle) {
    if (handle < 0 || handle >= max_files || !files[handle].in_use) return nullptr;
    return &files[handle];
}

int raw_get(open_file& f) {
    if (f.pos == f.len) {
        if (f.raw_end) return -1;
        ssize_t n;
        do n = ::read(f.fd, f.buffer, buffer_size);
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            f.raw_end = true;
            return -1;
        }
        f.pos = 0;
        f.len = static_cast<std::size_t>(n);
    }
    return f.buffer[f.pos++];
}

bool flush(open_file& f) {
    std::size_t done = 0;
    while (done < f.len) {
        ssize_t n = ::write(f.fd, f.buffer + done, f.len - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    f.len = 0;
    return true;
}

void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A new file next to target, with target's permissions when it exists (else
// those that the process's umask gives a new file).
int make_temp(const fs::path& target, fs::path& temp) {
    static unsigned counter = 0;
    struct stat old;
    bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) return -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += ".kx-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        temp = target.parent_path() / name;
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            if (replacing) ::fchmod(fd, old.st_mode & 07777);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

int open_for_reading(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Gives the slot back; a file being written is dropped and the old one stays.
void release(open_file& f) {
    if (f.fd >= 0) ::close(f.fd);
    if (f.mode == platform::file_mode::write_binary && !f.temp.empty()) ::unlink(f.temp.c_str());
    f.in_use = false;
    f.fd = -1;
    f.temp.clear();
    f.target.clear();
}

}  // namespace

void close_all_files() {
    for (auto& f : files)
        if (f.in_use) release(f);
}

}  // namespace host

namespace platform {

int file_open(const char* dos_path, file_mode mode) {
    if (!dos_path) return no_file;
    if (mode != file_mode::read_binary && mode != file_mode::read_text && mode != file_mode::write_binary)
        return no_file;
    int handle = 0;
    while (handle < host::max_files && host::files[handle].in_use) ++handle;
    if (handle == host::max_files) return no_file;
    auto path = host::resolve_dos_path(dos_path);
    if (!path) return no_file;

    host::open_file& f = host::files[handle];
    fs::path temp;
    int fd = mode == file_mode::write_binary ? host::make_temp(*path, temp) : host::open_for_reading(*path);
    if (fd < 0) return no_file;
    f.in_use = true;
    f.mode = mode;
    f.fd = fd;
    f.pos = f.len = 0;
    f.raw_end = false;
    f.failed = false;
    f.text = text_decoder{};
    f.target = *path;
    f.temp = temp;
    return handle;
}

int file_get(int handle) {
    host::open_file* f = host::file_of(handle);
    if (!f) return -1;
    switch (f->mode) {
        case file_mode::read_binary:
            return host::raw_get(*f);
        case file_mode::read_text:
            return text_next(f->text, [f] { return host::raw_get(*f); });
        case file_mode::write_binary:
            break;
    }
    return -1;
}

bool file_put(int handle, u8 byte) {
    host::open_file* f = host::file_of(handle);
    if (!f || f->mode != file_mode::write_binary || f->failed) return false;
    if (f->len == host::buffer_size && !host::flush(*f)) {
        f->failed = true;
        return false;
    }
    f->buffer[f->len++] = byte;
    return true;
}

bool file_close(int handle) {
    host::open_file* f = host::file_of(handle);
    if (!f) return false;
    if (f->mode != file_mode::write_binary) {
        host::release(*f);
        return true;
    }
    bool ok = !f->failed && host::flush(*f) && ::fsync(f->fd) == 0;
    ok = ::close(f->fd) == 0 && ok;
    f->fd = -1;
    ok = ok && ::rename(f->temp.c_str(), f->target.c_str()) == 0;
    if (ok) {
        f->temp.clear();
        host::sync_folder(f->target.parent_path());
    }
    host::release(*f);
    return ok;
}

}  // namespace platform
