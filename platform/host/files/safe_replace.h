// Replacing a file whole on Linux, for the settings file of the DOS paths
// and the simulated PC's state file: the new contents go to a new file beside
// the old one, unnamed where the file system has unnamed files (O_TMPFILE: it
// vanishes with a process killed while writing it), which gets a temporary
// name only for the moment of the rename over the old file; the folder is
// synced after the rename, so that the new name survives a crash.
//
// The callers choose the temporary names (and so which leftovers of killed
// processes they may remove), the permissions and what is written.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace host {

// A new candidate temporary name at every call (relative to the folder
// given as dir below, or a whole path with AT_FDCWD).
using temp_name_source = std::function<std::string()>;

// An unnamed file in folder (relative to dir: "." for dir itself), opened
// with flags | O_TMPFILE; -1 with errno where the file system has none.
int open_unnamed(int dir, const char* folder, int flags, mode_t mode);

// A new named file in dir, created (O_CREAT | O_EXCL, with flags) under the
// first free one of up to 100 names that next_name gives; -1, with name
// empty, when none can be made.
int create_named(int dir, const temp_name_source& next_name, int flags, mode_t mode, std::string& name);

// Gives the unnamed file fd the first free one of up to 100 names from
// next_name in dir (through /proc/self/fd, else by its descriptor); false,
// with name empty, when the system cannot (no /proc, say).
bool name_unnamed(int fd, int dir, const temp_name_source& next_name, std::string& name);

// Renames temp over target, both in dir, then syncs the folder (with
// AT_FDCWD, the folder of target); false, with errno, when the rename fails.
bool rename_into_place(int dir, const std::string& temp, const std::string& target);

}  // namespace host
