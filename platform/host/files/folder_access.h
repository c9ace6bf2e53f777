// Reaching the user's folders (drive C, the simulated PC's state folder)
// without being led elsewhere, also when the program runs as root.
//
// A folder is opened once, name by name from the root folder, and its files
// are then reached from its descriptor, one name at a time, never through a
// symbolic link: whatever is renamed or swapped meanwhile, a file reached
// from the folder's descriptor is in that folder.
//
// A ".." takes back the name before it, as written (as the shell's cd does):
// nothing is looked up that a ".." undoes, so a path cannot tell what a
// folder on the way holds.
//
// A privileged run (root, or a process with capabilities) follows a symbolic
// link on the way to a folder only where nobody but the link's owner may
// change the folder that holds it, and only when it leads to a folder of
// that owner: root's links in root's folders, a user's links in that user's
// folders. Whoever made a link, a user who may change a folder on the way
// cannot send root's files anywhere else. A user's link is followed with
// that user's rights, so its target cannot tell what root alone may see.
// A folder that root's run may change alone is one that no one else may
// write by its mode, its group or its ACL.
// In a folder that another user may change, such a run acts as the folder's
// owner (file-system user and groups, and no effective capability, each
// change checked), from the lookups of the walk to the last write, so that
// the kernel answers what the owner may do: it can write nothing that the
// owner could not, the files it makes are the owner's, and no permission
// check is skipped; where the change does not take, it does nothing there.
// A missing folder is made only by its name in a folder already open, never
// on the way to a link's target.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace host {

// Root, or a process that holds any capability (asked once, and again after
// drop_capabilities).
bool privileged_run();

// Whether nobody but uid (and root) may change the folder dir (its stat
// given), by the rule above for the links on the way.
bool only_changed_by_user(int dir, const struct stat& folder, uid_t uid);

// A set-user-ID or set-group-ID run: the real and effective user or group
// differ. The programs refuse to run so; refusal is the line that says so.
bool set_id_run();
std::string set_id_refusal(const char* program);

// The folder at path opened for reading (O_DIRECTORY), or -1 with the
// reason in error (one line, naming the path). Missing folders are made when
// create is set, each as the owner of the folder that holds it. A privileged
// run refuses a symbolic link on the way that the rule above does not allow
// (refused, when given, tells whether that is why).
int open_folder(const std::string& path, bool create, std::string& error, bool* refused = nullptr);

// The folder of cardsetup's message files, opened for reading and made the
// current directory: the folder that KX_MESSAGE_FOLDER names (the installed
// command passes it so, rather than going there itself), reached under the
// rule above; else the current directory as it is. -1 with the reason in
// error, and refused set when the rule refuses the way there.
int open_message_folder(std::string& error, bool& refused);

// Opens name, one name inside the folder dir, never following a symbolic
// link (openat2 with RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH where the kernel
// has it, else O_NOFOLLOW); flags and mode as for openat.
int open_in(int dir, const char* name, int flags, mode_t mode = 0);

// The path that names the open file fd itself (/proc/self/fd/N), for the
// calls that take a path but not a descriptor.
std::string descriptor_path(int fd);

// While one lives, this process's file operations are made as the owner of
// the folder dir (its stat given, or taken from dir), with no effective
// capability: when the run is privileged and the folder belongs to another
// user, or others may change it. In a sticky folder that
// others may write (such as /tmp), a file name there that belongs to another
// user is used as its owner, as the kernel's protected_regular has it. held()
// is false when the change of identity did not take (a run as root without
// CAP_SETUID or CAP_SETGID, or whose capabilities could not be dropped):
// nothing may be done in the folder then, and
// acting_problem says why. Nested ones change nothing and hold as the
// outer one does.
class acting_as_owner {
  public:
    explicit acting_as_owner(int dir, const char* name = nullptr);
    acting_as_owner(int dir, const struct stat& folder, const char* name = nullptr);
    ~acting_as_owner();
    acting_as_owner(const acting_as_owner&) = delete;
    acting_as_owner& operator=(const acting_as_owner&) = delete;
    bool held() const { return held_; }

  private:
    void act(int dir, const struct stat* folder, const char* name);
    bool changed_ = false;
    bool held_ = true;
};

// Why the last acting_as_owner did not hold ("" when it did), naming the
// owner and the change that did not take.
const std::string& acting_problem();
// Whether this run can act as the owner of the folder dir; else false, with
// acting_problem() saying why. For the start-up checks of the folders.
bool can_act_in(int dir);

// The file-system user that file operations are made as now.
uid_t acting_user();

// Drops the capabilities that the run does not need: all of them for a
// user's run (a copy of the program given CAP_SYS_RAWIO, once it holds its
// port access or on the simulated PC); for root, all but those it needs to
// act as a folder's owner and to reach the files of root's own folders;
// none inheritable or ambient. False when the system refuses, or when the
// kernel shows more left.
bool drop_capabilities();

}  // namespace host
