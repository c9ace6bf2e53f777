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
#include "platform/host/files/dos_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/files/safe_replace.h"
#include "platform/platform.h"
#include "platform/text_stream.h"

namespace fs = std::filesystem;

namespace host {
namespace {

fs::path drive_c_folder, current_folder;
int current_dir_missed = 0;

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// The first entry of folder, in sorted order (so that the choice does not
// depend on the order the folder lists its entries in), whose name matches
// name case-insensitively, or "" when none does; is_link tells whether it is
// a symbolic link.
std::string case_insensitive_match(const std::string& folder, const std::string& name, bool& is_link) {
    std::error_code ec;
    std::string best;
    is_link = false;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (same_name(entry, name) && (best.empty() || entry < best)) {
            best = entry;
            std::error_code link_ec;
            is_link = it->is_symlink(link_ec);
        }
    }
    return best;
}

// The real path of each base folder, worked out once: drive C and the current
// directory are set at start-up and every path is checked against them.
struct real_folder {
    fs::path given, real;
};
real_folder real_folders[2];

const fs::path* real_path_of(const fs::path& folder) {
    for (auto& r : real_folders)
        if (!r.real.empty() && r.given.native() == folder.native()) return &r.real;
    std::error_code ec;
    fs::path real = fs::canonical(folder, ec);
    if (ec) return nullptr;  // not remembered: the folder may appear later
    real_folder& slot = real_folders[folder.native() == drive_c_folder.native() ? 0 : 1];
    slot.given = folder;
    slot.real = real;
    return &slot.real;
}

void forget_real_paths() {
    for (auto& r : real_folders) r = real_folder{};
}

// True when path lies inside the folder whose real path is root, with every
// symbolic link followed.
bool stays_inside(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto r = root.begin();
    auto p = real.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == real.end() || *p != *r) return false;
    return p != real.end();
}

}  // namespace

void set_drive_c(const fs::path& folder) {
    drive_c_folder = folder;
    forget_real_paths();
}
void set_current_dir(const fs::path& folder) {
    current_folder = folder;
    current_dir_missed = 0;
    forget_real_paths();
}
int current_dir_misses() { return current_dir_missed; }
const fs::path& drive_c() { return drive_c_folder; }
const fs::path& current_dir() {
    if (current_folder.empty()) {
        std::error_code ec;
        current_folder = fs::current_path(ec);
    }
    return current_folder;
}

namespace {

// The Linux path of a DOS path, as resolve_dos_path gives it, into out; false
// when it names nothing.
bool resolve(const std::string& dos_path, std::string& out) {
    // A DOS path ends at its first zero byte.
    std::string rest = dos_path.substr(0, dos_path.find('\0'));
    const fs::path* base;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (fold(rest[0]) != 'c') return false;
        base = &drive_c();
        rest.erase(0, 2);
    } else {
        base = &current_dir();
    }
    if (base->empty()) return false;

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
            if (names.empty()) return false;
            names.pop_back();
        } else if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        name.clear();
    }
    if (names.empty()) return false;

    const fs::path* root = real_path_of(*base);
    if (!root) return false;
    // Each name is the exact spelling when it is there (looked up directly,
    // without listing the folder), else the first case-insensitive match,
    // else the name as written; once a name is missing, the names after it
    // cannot exist and are not looked up. With "..", "." and separators gone,
    // the names can lead out of the folder only through a symbolic link (or
    // a name that cannot be looked up, too long or in a folder that cannot be
    // searched); only then are the links followed to check.
    std::string& path = out;
    path = base->native();
    bool through_link = false, missing = false;
    for (const auto& n : names) {
        std::size_t folder_end = path.size();
        if (path.empty() || path.back() != '/') path += '/';
        std::size_t name_at = path.size();
        path += n;
        if (missing) continue;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) {
            through_link = through_link || S_ISLNK(st.st_mode);
            continue;
        }
        if (errno != ENOENT && errno != ENOTDIR) {
            through_link = missing = true;
            continue;
        }
        bool is_link = false;
        std::string match = case_insensitive_match(path.substr(0, folder_end), n, is_link);
        if (match.empty()) {
            missing = true;
            continue;
        }
        path.replace(name_at, n.size(), match);
        through_link = through_link || is_link;
    }
    return !through_link || stays_inside(*root, path);
}

}  // namespace

std::optional<fs::path> resolve_dos_path(const std::string& dos_path) {
    std::string path;
    if (!resolve(dos_path, path)) return std::nullopt;
    return fs::path(std::move(path));
}

// ---- The handle table ------------------------------------------------------

namespace {

constexpr int max_files = 8;
constexpr std::size_t buffer_size = 4096;
// A rewrite in place is one write of at most one disk sector over a file of
// the same size, which the disk takes whole or not at all.
constexpr std::size_t in_place_limit = 512;

struct open_file {
    bool in_use = false;
    platform::file_mode mode = platform::file_mode::read_binary;
    int fd = -1;
    unsigned char buffer[buffer_size];
    std::size_t pos = 0;  // reading: the next byte of the buffer
    std::size_t len = 0;  // reading: bytes in the buffer; writing: bytes not yet written
    bool raw_end = false;
    bool failed = false;   // reading: a read failed; writing: a write did not succeed
    int error = 0;         // writing: why it did not
    bool flushed = false;  // writing: some bytes have left the buffer
    platform::text_decoder text;
    // Writing: the file to replace, the one being written (none while it is
    // an unnamed file), and the old file opened for writing when it exists
    // (for a rewrite in place where no new file can be made beside it).
    fs::path target, temp;
    int target_fd = -1;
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
            f.failed = n < 0;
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
        if (n <= 0) {
            f.error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
        f.flushed = true;
    }
    f.len = 0;
    return true;
}

// The temporary names of a file being replaced: ".NAME.kx-PID-N".
std::string temp_prefix(const fs::path& target) {
    std::string prefix = ".";
    prefix += target.filename().string();
    prefix += ".kx-";
    return prefix;
}

// A new temporary name beside target, as a whole path, at every call.
temp_name_source temp_names(const fs::path& target) {
    return [target] {
        static unsigned counter = 0;
        return (target.parent_path() /
                (temp_prefix(target) + std::to_string(::getpid()) + "-" + std::to_string(counter++)))
            .string();
    };
}

// The process of a temporary name, or 0 when the name is not one of ours.
pid_t temp_owner(const std::string& entry, const std::string& prefix) {
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return 0;
    long pid = 0;
    std::size_t i = prefix.size();
    for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i) {
        pid = pid * 10 + (entry[i] - '0');
        if (pid > 1L << 30) return 0;
    }
    if (i == prefix.size() || i == entry.size() || entry[i] != '-' || i + 1 == entry.size()) return 0;
    for (++i; i < entry.size(); ++i)
        if (entry[i] < '0' || entry[i] > '9') return 0;
    return static_cast<pid_t>(pid);
}

// Removes the temporary files that processes which no longer run left beside
// target (a process killed while it saved). A live process's file, or one of
// a process that this one may not signal, is left alone.
void clear_stale_temps(const fs::path& target) {
    const std::string prefix = temp_prefix(target);
    const pid_t self = ::getpid();
    std::error_code ec;
    for (fs::directory_iterator it(target.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        pid_t owner = temp_owner(it->path().filename().string(), prefix);
        if (owner <= 0 || owner == self) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        ::unlink(it->path().c_str());
    }
}

// Gives the new file the old one's permissions, and its owner when this
// process may (root rewriting a user's file).
void keep_mode(int fd, const struct stat& old) {
    ::fchmod(fd, old.st_mode & 07777);
    if (::geteuid() == 0 && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) ::fchmod(fd, old.st_mode & 0777);
    }
}

// A new file next to target for its new contents: an unnamed one where the
// file system has them (it vanishes with the process), else a named one.
int make_temp(const fs::path& target, fs::path& temp) {
    temp.clear();
    int fd = open_unnamed(AT_FDCWD, target.parent_path().c_str(), O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
    std::string name;
    fd = create_named(AT_FDCWD, temp_names(target), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666, name);
    temp = name;
    return fd;
}

// Gives the unnamed file f.fd a temporary name beside the target, so that it
// can be renamed over it.
bool name_temp(open_file& f) {
    std::string name;
    if (!name_unnamed(f.fd, AT_FDCWD, temp_names(f.target), name)) return false;
    f.temp = name;
    return true;
}

// Opens target for a rewrite. A file that exists must be a regular file that
// this user may write and that is not marked read-only (no write permission
// for anyone, as DOS's read-only attribute, which holds for root too): any
// other is left alone, as a plain write would be refused.
int open_for_writing(open_file& f, const fs::path& target) {
    struct stat old;
    bool replacing = ::stat(target.c_str(), &old) == 0;
    f.target_fd = -1;
    if (replacing) {
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0) return -1;
        f.target_fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (f.target_fd < 0) return -1;
        clear_stale_temps(target);
    } else if (errno != ENOENT) {
        return -1;
    }
    fs::path temp;
    int fd = make_temp(target, temp);
    if (fd >= 0) {
        if (replacing) keep_mode(fd, old);
        f.temp = temp;
        return fd;
    }
    // No new file can be made beside it: the old one is rewritten in place.
    f.temp.clear();
    return f.target_fd;
}

bool in_place(const open_file& f) { return f.fd >= 0 && f.fd == f.target_fd; }

// Rewrites the old file in place with the buffered bytes: only when they are
// all still in the buffer, as many as the file holds and at most one sector,
// so one write leaves either the old or the new contents.
bool rewrite_in_place(open_file& f) {
    if (f.target_fd < 0 || f.flushed || f.len == 0 || f.len > in_place_limit) return false;
    struct stat st;
    if (::fstat(f.target_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(f.len))
        return false;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < f.len)
        return false;  // the write would be cut short
    ssize_t n;
    do n = ::pwrite(f.target_fd, f.buffer, f.len, 0);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(f.len) && ::fsync(f.target_fd) == 0;
}

// Puts the new file in place of the old one: written, on the disk, named and
// renamed over the old one.
bool replace_target(open_file& f) {
    if (f.failed || !flush(f)) return false;
    if (::fsync(f.fd) != 0) {
        f.error = errno;
        return false;
    }
    if (f.temp.empty() && !name_temp(f)) return false;
    if (!rename_into_place(AT_FDCWD, f.temp, f.target)) return false;
    f.temp.clear();
    return true;
}

int open_for_reading(const std::string& path) {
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
    if (f.fd >= 0 && f.fd != f.target_fd) ::close(f.fd);
    if (f.target_fd >= 0) ::close(f.target_fd);
    if (f.mode == platform::file_mode::write_binary && !f.temp.empty()) ::unlink(f.temp.c_str());
    f.in_use = false;
    f.fd = -1;
    f.target_fd = -1;
    f.temp.clear();
    f.target.clear();
}

}  // namespace

void close_all_files() {
    for (auto& f : files)
        if (f.in_use) release(f);
}

namespace {

int open_handle(const char* dos_path, platform::file_mode mode) {
    using platform::file_mode, platform::no_file;
    if (!dos_path) return no_file;
    if (mode != file_mode::read_binary && mode != file_mode::read_text && mode != file_mode::write_binary)
        return no_file;
    int handle = 0;
    while (handle < host::max_files && host::files[handle].in_use) ++handle;
    if (handle == host::max_files) return no_file;
    std::string path;
    if (!host::resolve(dos_path, path)) return no_file;

    host::open_file& f = host::files[handle];
    int fd = mode == file_mode::write_binary ? host::open_for_writing(f, path) : host::open_for_reading(path);
    if (fd < 0) {
        if (f.target_fd >= 0) ::close(f.target_fd);
        f.target_fd = -1;
        return no_file;
    }
    if (mode != file_mode::write_binary) {
        f.target_fd = -1;
        f.temp.clear();
    }
    f.in_use = true;
    f.mode = mode;
    f.fd = fd;
    f.pos = f.len = 0;
    f.raw_end = false;
    f.failed = false;
    f.error = 0;
    f.flushed = false;
    f.text = platform::text_decoder{};
    if (mode == file_mode::write_binary) f.target = path;
    return handle;
}

}  // namespace
}  // namespace host

namespace platform {

int file_open(const char* dos_path, file_mode mode) {
    const int handle = host::open_handle(dos_path, mode);
    const bool has_drive = dos_path != nullptr && dos_path[0] != 0 && dos_path[1] == ':';
    if (handle == no_file && !has_drive) ++host::current_dir_missed;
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
    if (f->len == host::buffer_size) {
        // A rewrite in place keeps every byte for its one write at close.
        if (host::in_place(*f) || !host::flush(*f)) {
            f->failed = true;
            return false;
        }
    }
    f->buffer[f->len++] = byte;
    return true;
}

bool file_close(int handle) {
    host::open_file* f = host::file_of(handle);
    if (!f) return false;
    if (f->mode != file_mode::write_binary) {
        const bool read_whole = !f->failed;
        host::release(*f);
        return read_whole;
    }
    bool ok;
    if (host::in_place(*f)) {
        ok = !f->failed && host::rewrite_in_place(*f);
    } else {
        ok = host::replace_target(*f);
        // A disk too full for a new copy may still take the same bytes over
        // the old ones.
        if (!ok && !f->failed && (f->error == ENOSPC || f->error == EDQUOT || f->error == EFBIG))
            ok = host::rewrite_in_place(*f);
    }
    host::release(*f);
    return ok;
}

}  // namespace platform
