// Tells a running program when the simulated PC's state file may have
// changed, so that it reads the file only then: an inotify watch on the
// file, watched again when a save renames a new file over its name (or on
// its folder, for the name, while there is no file).
//
// Where inotify is missing, or the folder is on a file system where other
// machines change files without inotify hearing of it (NFS, SMB, FUSE, 9p
// and the like), or the watch is lost (the folder removed or moved), every
// check says "maybe", and the caller reads the file each time, as it polls.
#pragma once

#include <filesystem>
#include <string>

namespace host {

class sim_file_watch {
  public:
    explicit sim_file_watch(const std::filesystem::path& file);
    ~sim_file_watch();
    sim_file_watch(const sim_file_watch&) = delete;
    sim_file_watch& operator=(const sim_file_watch&) = delete;

    // Whether the file may have changed since the last call (the first call
    // says yes, for what came before the watch). Never blocks.
    bool may_have_changed();
    // Whether changes are heard of (false: every check says yes).
    bool watching() const { return fd_ >= 0; }
    // From now on every check says yes: for when the file or its folder went
    // (a folder that something still holds open tells its watch nothing
    // when it is removed, and a new one at its path is not watched).
    void stop();

  private:
    void watch_file_or_folder();

    int fd_ = -1;
    int wd_ = -1;
    bool watching_folder_ = false;
    std::string file_;
    std::string folder_;
    std::string name_;
    bool first_ = true;
};

// Whether a file system of this statfs type reports changes to inotify
// whoever makes them (false for network and user-space file systems).
bool inotify_hears_all_changes(long file_system_type);

}  // namespace host
