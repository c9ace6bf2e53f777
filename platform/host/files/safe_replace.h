// Replacing a file whole on Linux, for the settings file of the DOS paths
// and the simulated PC's state file: the new contents go to a new file in
// the same folder, unnamed where the file system has unnamed files
// (O_TMPFILE: it vanishes with a process killed while writing it), which
// gets its temporary name only for the moment of the rename over the old
// file; the folder is synced after the rename, so that the new name
// survives a crash. Before the rename, the new file is read back and
// compared with what was written to it: a disk that reports a write it did
// not make leaves the old file in place.
//
// Each file has one temporary name, ".NAME.kx-new", and its writer holds a
// lock on the new file all the while, so that a file at that name which
// nobody holds is left over from a killed writer and is removed by the next
// save, without listing the folder. Whatever else is at that name (a link,
// a FIFO, another user's file) is not one of ours and is removed too: the
// folder's owner could remove it anyway.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace host {

// The temporary name of target.
std::string temp_name_of(const std::string& target);

// A file being replaced.
struct replacement {
    int dir = -1;         // the folder (not owned)
    std::string target;   // the name in dir
    int fd = -1;          // the new contents, locked while it is open
    bool named = false;   // whether fd has the temporary name yet
    std::string written;  // what replacement_write wrote to fd
};

// The system calls that a replacement writes, syncs, renames and removes
// with: the system's own, which a test may swap for its own to see the
// order of the calls, to make a write that reports success and writes
// nothing, or a removal refused as in an append-only folder.
struct replacement_calls {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
    int (*unlinkat)(int dir, const char* name, int flags);
};
extern replacement_calls replacement_system_calls;

// Starts replacing target in dir with a new file, made with mode (less the
// umask) and locked; false with errno when no file can be made.
bool begin_replacement(int dir, const std::string& target, mode_t mode, replacement& r);

// Writes up to size bytes of data at the end of the new file, as write does
// (the count written, or -1 with errno). Every byte of the new file is
// written through it, for the check before the rename.
ssize_t replacement_write(replacement& r, const void* data, std::size_t size);

// Puts the new file, once written, in place of target: synced, read back
// and found to hold what was written, named, renamed over it and the folder
// synced; the descriptor is closed either way. False with errno when it
// cannot (EIO when the file does not read back as written): the old file
// stays as it was.
bool finish_replacement(replacement& r);

// Drops the new file: the old one stays.
void drop_replacement(replacement& r);

// Why a replacement in dir failed with error, for messages: the system's
// text, and for EPERM whether the folder is append-only or immutable
// (chattr), where nothing can be removed or renamed over.
std::string replacement_problem(int dir, int error);

// Waits up to about two seconds for a lock on fd (flock, exclusive):
// true once it is held.
bool lock_within_bound(int fd);

}  // namespace host
