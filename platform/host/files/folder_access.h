// Reaching the user's folders (drive C, the simulated PC's state folder)
// without being led elsewhere, also when the program runs as root.
//
// A folder is opened once, name by name from the root folder, and its files
// are then reached from its descriptor, one name at a time, never through a
// symbolic link: whatever is renamed or swapped meanwhile, a file reached
// from the folder's descriptor is in that folder.
//
// A privileged run (root, or a process with capabilities) follows a symbolic
// link on the way to a folder only when the link belongs to root or to the
// owner of what it points at (the rule of the kernel's protected_symlinks,
// applied to every folder): a user who owns a folder on the way cannot send
// root's files into someone else's folder. Inside the folder, such a run
// acts as the folder's owner (file-system user and groups), so that it can
// write nothing that the owner could not, the files it makes are the
// owner's, and no permission check is skipped.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// Root, or a process that holds any capability.
bool privileged_run();

// The folder at path opened for reading (O_DIRECTORY), or -1 with the
// reason in error (one line, naming the path). Missing folders are made when
// create is set, each as the owner of the folder that holds it. A privileged
// run refuses a symbolic link on the way that the rule above does not allow
// (refused, when given, tells whether that is why).
int open_folder(const std::string& path, bool create, std::string& error, bool* refused = nullptr);

// Opens name, one name inside the folder dir, never following a symbolic
// link (openat2 with RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH where the kernel
// has it, else O_NOFOLLOW); flags and mode as for openat.
int open_in(int dir, const char* name, int flags, mode_t mode = 0);

// While one lives, this process's file operations are made as the owner of
// the folder dir: when the run is privileged and the folder belongs to
// another user. Nested ones change nothing.
class acting_as_owner {
  public:
    explicit acting_as_owner(int dir);
    ~acting_as_owner();
    acting_as_owner(const acting_as_owner&) = delete;
    acting_as_owner& operator=(const acting_as_owner&) = delete;

  private:
    bool changed_ = false;
};

// The file-system user that file operations are made as now.
uid_t acting_user();

// Drops the capabilities that the run does not need: all of them for a
// user's run (a copy of the program given CAP_SYS_RAWIO, once it holds its
// port access or on the simulated PC); for root, all but those it needs to
// act as a folder's owner and to reach the files of root's own folders.
// False when the system refuses.
bool drop_capabilities();

}  // namespace host
