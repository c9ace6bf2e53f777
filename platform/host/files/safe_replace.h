// Replacing a file whole on Linux, for the settings file of the DOS paths
// and the simulated PC's state file: the new contents go to a new file in
// the same folder, unnamed where the file system has unnamed files
// (O_TMPFILE: it vanishes with a process killed while writing it), which
// gets its temporary name only for the moment of the rename over the old
// file; the folder is synced after the rename, so that the new name
// survives a crash.
//
// Each file has one temporary name, ".NAME.kx-new", and its writer holds a
// lock on the new file all the while, so that a file at that name which
// nobody holds is left over from a killed writer and is removed by the next
// save, without listing the folder. Whatever else is at that name (a link,
// a FIFO, another user's file) is not one of ours and is removed too: the
// folder's owner could remove it anyway.
#pragma once

#include <sys/types.h>

#include <string>

namespace host {

// The temporary name of target.
std::string temp_name_of(const std::string& target);

// A file being replaced.
struct replacement {
    int dir = -1;        // the folder (not owned)
    std::string target;  // the name in dir
    int fd = -1;         // the new contents, locked while it is open
    bool named = false;  // whether fd has the temporary name yet
};

// Starts replacing target in dir with a new file, made with mode (less the
// umask) and locked; false with errno when no file can be made.
bool begin_replacement(int dir, const std::string& target, mode_t mode, replacement& r);

// Puts the new file, once written, in place of target: synced, named,
// renamed over it and the folder synced; the descriptor is closed either
// way. False with errno when it cannot: the old file stays as it was.
bool finish_replacement(replacement& r);

// Drops the new file: the old one stays.
void drop_replacement(replacement& r);

// Waits up to about two seconds for a lock on fd (flock, exclusive):
// true once it is held.
bool lock_within_bound(int fd);

}  // namespace host
