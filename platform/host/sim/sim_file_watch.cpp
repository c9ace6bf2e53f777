#include "platform/host/sim/sim_file_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace host {

bool inotify_hears_all_changes(long type) {
    // Changes made on another machine, or by a user-space server, never
    // reach this kernel's inotify.
    static constexpr unsigned long remote[] = {
        0x6969,      // NFS
        0x517B,      // SMB
        0xFF534D42,  // CIFS
        0xFE534D42,  // SMB2
        0x65735546,  // FUSE
        0x01021997,  // 9P
        0x00C36400,  // Ceph
        0x5346414F,  // AFS
        0x6B414653,  // kAFS
        0x73757245,  // Coda
        0x7461636F,  // OCFS2
        0x01161970,  // GFS2
    };
    for (unsigned long r : remote)
        if (static_cast<unsigned long>(type) == r) return false;
    return true;
}

sim_file_watch::sim_file_watch(const std::filesystem::path& file) : name_(file.filename().string()) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    struct statfs fs {};
    if (::statfs(folder.c_str(), &fs) != 0 || !inotify_hears_all_changes(static_cast<long>(fs.f_type)))
        return;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    // A change is whole once its writer closes the file or renames it into
    // place; IN_MODIFY would wake the check at every write to any file of
    // the folder.
    constexpr unsigned mask =
        IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    if (::inotify_add_watch(fd_, folder.c_str(), mask) < 0) stop();
}

sim_file_watch::~sim_file_watch() { stop(); }

void sim_file_watch::stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool sim_file_watch::may_have_changed() {
    bool changed = first_;
    first_ = false;
    if (fd_ < 0) return true;
    alignas(inotify_event) char buffer[4096];
    // A folder where other files keep changing could keep this loop going:
    // after a few buffers, the file is read to be sure.
    for (int reads = 0;; ++reads) {
        if (reads == 8) return true;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EAGAIN: nothing more
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // Events were lost, or the folder went: from now on, poll.
                changed = true;
                if (!(event->mask & IN_Q_OVERFLOW)) {
                    stop();
                    return true;
                }
            } else if (event->len > 0 && name_ == event->name) {
                changed = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
}

}  // namespace host
