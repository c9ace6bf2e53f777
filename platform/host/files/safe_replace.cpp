#include "platform/host/files/safe_replace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/host/files/folder_access.h"

namespace host {
namespace {

// A live writer holds its file for a few milliseconds; a lock still held
// after this long is not given up.
constexpr int lock_wait_ms = 2000;

void sleep_ms(int ms) {
    timespec t{0, ms * 1000000L};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

void close_keeping_errno(int fd) {
    int e = errno;
    ::close(fd);
    errno = e;
}

// Frees the temporary name in dir: removes what is there unless a live
// writer of ours holds it, which is waited for. False with errno EBUSY when
// it stays held, or when other files keep taking the name; with the
// removal's errno when it cannot be removed (EPERM in an append-only
// folder).
bool free_temp_name(int dir, const std::string& temp) {
    const replacement_calls& calls = replacement_system_calls;
    int taken_again = 0;
    for (int waited = 0;; waited += 10) {
        int fd = open_in(dir, temp.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) return true;
        struct stat opened;
        bool ours = fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_nlink == 1 &&
                    opened.st_uid == acting_user();
        if (!ours) {
            // A link, a FIFO, a folder or a file of someone else: no writer of ours.
            if (fd >= 0) ::close(fd);
            if (calls.unlinkat(dir, temp.c_str(), 0) == 0 || errno == ENOENT) return true;
            return errno == EISDIR && calls.unlinkat(dir, temp.c_str(), AT_REMOVEDIR) == 0;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody writes it: a killed writer's, unless it was renamed away
            // meanwhile and another file took the name, which is looked at
            // again a few times.
            struct stat named;
            bool gone = ::fstatat(dir, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0;
            if (!gone && same_file(named, opened)) {
                gone = calls.unlinkat(dir, temp.c_str(), 0) == 0 || errno == ENOENT;
                close_keeping_errno(fd);
                return gone;
            }
            ::close(fd);
            if (gone) return true;
            if (++taken_again == 3) {
                errno = EBUSY;
                return false;
            }
            continue;
        }
        ::close(fd);
        if (waited >= lock_wait_ms) {
            errno = EBUSY;
            return false;
        }
        sleep_ms(10);
    }
}

bool give_temp_name(replacement& r) {
    const std::string temp = temp_name_of(r.target);
    const std::string self = descriptor_path(r.fd);
    for (int attempt = 0; attempt < 3; ++attempt) {
        int made = ::linkat(AT_FDCWD, self.c_str(), r.dir, temp.c_str(), AT_SYMLINK_FOLLOW);
        if (made != 0 && errno == ENOENT) made = ::linkat(r.fd, "", r.dir, temp.c_str(), AT_EMPTY_PATH);
        if (made == 0) {
            r.named = true;
            return true;
        }
        if (errno != EEXIST || !free_temp_name(r.dir, temp)) return false;
    }
    errno = EEXIST;
    return false;
}

// Whether the new file, synced, holds exactly what was written to it.
bool reads_back_as_written(const replacement& r) {
    char buffer[4096];
    std::size_t at = 0;
    for (;;) {
        ssize_t n = ::pread(r.fd, buffer, sizeof buffer, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        const std::size_t got = static_cast<std::size_t>(n);
        if (got == 0 && at == r.written.size()) return true;
        if (got == 0 || at + got > r.written.size() || r.written.compare(at, got, buffer, got) != 0) {
            errno = EIO;
            return false;
        }
        at += got;
    }
}

}  // namespace

replacement_calls replacement_system_calls = {::write, ::fsync, ::renameat, ::unlinkat};

std::string temp_name_of(const std::string& target) { return "." + target + ".kx-new"; }

std::string replacement_problem(int dir, int error) {
    std::string text = std::strerror(error);
    int flags = 0;
    if (error == EPERM && ::ioctl(dir, FS_IOC_GETFLAGS, &flags) == 0) {
        if (flags & FS_IMMUTABLE_FL)
            text += " (the folder is immutable)";
        else if (flags & FS_APPEND_FL)
            text += " (the folder is append-only: names can be added to it, not removed or replaced)";
    }
    return text;
}

bool lock_within_bound(int fd) {
    for (int waited = 0;; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || waited >= lock_wait_ms) return false;
        sleep_ms(10);
    }
}

bool begin_replacement(int dir, const std::string& target, mode_t mode, replacement& r) {
    r = replacement{};
    r.dir = dir;
    r.target = target;
    r.fd = ::openat(dir, ".", O_RDWR | O_TMPFILE | O_CLOEXEC, mode);
    if (r.fd < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
        // No unnamed files here: the file has its name from the start.
        const std::string temp = temp_name_of(target);
        for (int attempt = 0; attempt < 3 && r.fd < 0; ++attempt) {
            if (!free_temp_name(dir, temp)) return false;
            r.fd = open_in(dir, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
            if (r.fd < 0 && errno != EEXIST) return false;  // EEXIST: another writer made it just now
        }
        if (r.fd < 0) return false;
        r.named = true;
    }
    // Nobody else has the file yet, so the lock is ours at once.
    ::flock(r.fd, LOCK_EX | LOCK_NB);
    return true;
}

ssize_t replacement_write(replacement& r, const void* data, std::size_t size) {
    const ssize_t n = replacement_system_calls.write(r.fd, data, size);
    if (n > 0) r.written.append(static_cast<const char*>(data), static_cast<std::size_t>(n));
    return n;
}

bool finish_replacement(replacement& r) {
    const replacement_calls& calls = replacement_system_calls;
    bool ok = calls.fsync(r.fd) == 0 && reads_back_as_written(r) && (r.named || give_temp_name(r)) &&
              calls.renameat(r.dir, temp_name_of(r.target).c_str(), r.dir, r.target.c_str()) == 0;
    if (!ok) {
        int e = errno;
        drop_replacement(r);
        errno = e;
        return false;
    }
    r.named = false;
    calls.fsync(r.dir);
    close_keeping_errno(r.fd);  // after the rename: until then the lock says the file is in use
    r.fd = -1;
    return true;
}

void drop_replacement(replacement& r) {
    if (r.fd < 0) return;
    if (r.named) {
        // Only while the name is still this file's.
        struct stat named, opened;
        const std::string temp = temp_name_of(r.target);
        if (::fstatat(r.dir, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(r.fd, &opened) == 0 &&
            same_file(named, opened))
            replacement_system_calls.unlinkat(r.dir, temp.c_str(), 0);
    }
    close_keeping_errno(r.fd);
    r.fd = -1;
    r.named = false;
}

}  // namespace host
