#include "platform/host/sim/sim_file_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/files/folder_access.h"
#include "platform/host/sim/sim_state_file.h"

namespace host {
namespace {

bool same_look(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

inotify_calls sim_watch_inotify = {::inotify_init1, ::inotify_add_watch};

sim_file_watch::sim_file_watch(const std::filesystem::path& file)
    : dir_(open_state_folder(file)), name_(file.filename().string()) {
    if (dir_ < 0) {
        stopped_ = true;
        return;
    }
    file_looks_changed();  // what the file is now, for the next look
    fd_ = sim_watch_inotify.init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) watch_file_or_folder();
}

sim_file_watch::~sim_file_watch() {
    stop();
    if (dir_ >= 0) ::close(dir_);
}

void sim_file_watch::stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    stopped_ = true;
}

// The file itself while it is there: a watch on its folder would cost the
// kernel a walk over every name of the folder that it has cached (50,000
// files make that milliseconds), and would wake for the folder's other
// files. A save renames a new file over the name, which ends the old
// file's watch (its link count drops: IN_ATTRIB, then IN_DELETE_SELF), and
// the new file is watched then. While there is no file, its folder is
// watched for the name to come. Without a watch, the looks alone tell.
void sim_file_watch::watch_file_or_folder() {
    if (wd_ >= 0) ::inotify_rm_watch(fd_, wd_);  // may be gone already
    wd_ = -1;
    // A change is whole once its writer closes the file or renames it into
    // place; IN_MODIFY would wake the check at every write.
    constexpr unsigned file_mask = IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    constexpr unsigned folder_mask = IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    acting_as_owner as_owner(dir_, name_.c_str());
    if (!as_owner.held()) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // The file as the folder holds it, never through a link; the watch is
    // added through its descriptor.
    const int file = open_in(dir_, name_.c_str(), O_PATH | O_CLOEXEC);
    struct stat st;
    if (file >= 0 && ::fstat(file, &st) == 0 && S_ISREG(st.st_mode))
        wd_ = sim_watch_inotify.add_watch(fd_, descriptor_path(file).c_str(), file_mask);
    if (file >= 0) ::close(file);
    watching_folder_ = wd_ < 0;
    if (watching_folder_) wd_ = sim_watch_inotify.add_watch(fd_, descriptor_path(dir_).c_str(), folder_mask);
    if (wd_ < 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

// Whether the file's inode, size or times differ from the last look (or it
// came or went), as its folder's owner would see them.
bool sim_file_watch::file_looks_changed() {
    struct stat now;
    bool there;
    {
        acting_as_owner as_owner(dir_, name_.c_str());
        there = as_owner.held() && ::fstatat(dir_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    }
    const bool changed = there != seen_ || (there && !same_look(now, last_));
    seen_ = there;
    if (there) last_ = now;
    return changed;
}

bool sim_file_watch::may_have_changed(std::uint64_t now_ns) {
    bool changed = first_;
    first_ = false;
    if (stopped_) return true;
    if (now_ns - last_look_ns_ >= look_ns) {
        last_look_ns_ = now_ns;
        if (file_looks_changed()) changed = true;
    }
    if (fd_ < 0) return changed;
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
    return changed || stopped_;
}

}  // namespace host
