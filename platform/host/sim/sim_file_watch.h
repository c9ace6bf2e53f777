// Tells a running program when the simulated PC's state file may have
// changed, so that it reads the file only then, in two ways at once:
//
// - an inotify watch on the file, watched again when a save renames a new
//   file over its name (or on its folder, for the name, while there is no
//   file), which hears of a change at once;
// - a look at the file itself (its inode, size and times) every look_ns at
//   most, for the file systems where inotify hears nothing of the changes
//   that others make (NFS, SMB, FUSE, a folder shared with a virtual
//   machine over 9p), whatever type they report.
//
// Both go through the state folder's descriptor, opened as the state file's
// functions open it (a run as root acts as the folder's owner there): the
// watches are added through /proc/self/fd, never by path, so that neither
// tells a run as root anything that the owner could not see.
//
// Where the watch is lost (stop(): the file or its folder went), every check
// says "maybe", and the caller reads the file each time, as it polls.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace host {

// The calls that the watch makes to inotify: the system's own, which a test
// may swap for its own to see what a file system without events gives.
struct inotify_calls {
    int (*init1)(int flags);
    int (*add_watch)(int fd, const char* path, std::uint32_t mask);
};
extern inotify_calls sim_watch_inotify;

class sim_file_watch {
  public:
    // At most this often, the file itself is looked at.
    static constexpr std::uint64_t look_ns = 250000000;

    explicit sim_file_watch(const std::filesystem::path& file);
    ~sim_file_watch();
    sim_file_watch(const sim_file_watch&) = delete;
    sim_file_watch& operator=(const sim_file_watch&) = delete;

    // Whether the file may have changed since the last call (the first call
    // says yes, for what came before the watch). now_ns is the caller's
    // monotonic time, for the pace of the looks. Never blocks.
    bool may_have_changed(std::uint64_t now_ns);
    // Whether inotify hears of the changes made on this machine.
    bool watching() const { return fd_ >= 0; }
    // From now on every check says yes: for when the file or its folder went
    // (a folder that something still holds open tells its watch nothing
    // when it is removed, and a new one at its path is not watched).
    void stop();

  private:
    void watch_file_or_folder();
    bool file_looks_changed();

    int dir_ = -1;  // the state folder
    int fd_ = -1;   // inotify
    int wd_ = -1;
    bool watching_folder_ = false;
    bool stopped_ = false;
    std::string name_;
    bool first_ = true;
    // What the last look saw (seen_ false: no file).
    bool seen_ = false;
    struct stat last_ {};
    std::uint64_t last_look_ns_ = 0;
};

}  // namespace host
