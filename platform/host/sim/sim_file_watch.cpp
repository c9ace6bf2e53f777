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

sim_file_watch::sim_file_watch(const std::filesystem::path& file)
    : file_(file.string()),
      folder_((file.has_parent_path() ? file.parent_path() : std::filesystem::path(".")).string()),
      name_(file.filename().string()) {
    struct statfs fs {};
    if (::statfs(folder_.c_str(), &fs) != 0 || !inotify_hears_all_changes(static_cast<long>(fs.f_type)))
        return;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    watch_file_or_folder();
}

sim_file_watch::~sim_file_watch() { stop(); }

void sim_file_watch::stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// The file itself while it is there: a watch on its folder would cost the
// kernel a walk over every name of the folder that it has cached (50,000
// files make that milliseconds), and would wake for the folder's other
// files. A save renames a new file over the name, which ends the old
// file's watch (its link count drops: IN_ATTRIB, then IN_DELETE_SELF), and
// the new file is watched then. While there is no file, its folder is
// watched for the name to come.
void sim_file_watch::watch_file_or_folder() {
    if (wd_ >= 0) ::inotify_rm_watch(fd_, wd_);  // may be gone already
    wd_ = -1;
    // A change is whole once its writer closes the file or renames it into
    // place; IN_MODIFY would wake the check at every write.
    constexpr unsigned file_mask =
        IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
    constexpr unsigned folder_mask = IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    wd_ = ::inotify_add_watch(fd_, file_.c_str(), file_mask);
    watching_folder_ = wd_ < 0;
    if (watching_folder_) wd_ = ::inotify_add_watch(fd_, folder_.c_str(), folder_mask);
    if (wd_ < 0) stop();
}

bool sim_file_watch::may_have_changed() {
    bool changed = first_;
    first_ = false;
    if (fd_ < 0) return true;
    alignas(inotify_event) char buffer[4096];
    bool watch_again = false;
    // A folder where files keep coming could keep this loop going: after a
    // few buffers, the file is read to be sure.
    for (int reads = 0;; ++reads) {
        if (reads == 8) return true;
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EAGAIN: nothing more
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;  // events were lost
                continue;
            }
            if (event->wd != wd_) continue;  // a watch given up before
            if (watching_folder_) {
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) {
                    // The folder went: from now on, poll.
                    stop();
                    return true;
                }
                if (event->len > 0 && name_ == event->name) {
                    changed = true;
                    watch_again = true;  // the file is there: watch it
                }
            } else {
                changed = true;
                // Replaced, removed or moved away: the name may lead to
                // another file now, or to none.
                if (event->mask & (IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
                    watch_again = true;
            }
        }
    }
    // Before the caller reads the file, so that what comes after the read
    // is heard of.
    if (watch_again) watch_file_or_folder();
    return changed || fd_ < 0;
}

}  // namespace host
