// DOS paths on Linux: drive C is a folder, names without a drive are in the
// current directory, names match case-insensitively, and no path resolves
// outside the folder it names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

// The folders that stand for drive C and for the current directory; the
// folder's descriptor when it is open already (taken over), else it is
// opened when first used.
void set_drive_c(const std::filesystem::path& folder, int fd = -1);
void set_current_dir(const std::filesystem::path& folder, int fd = -1);
const std::filesystem::path& drive_c();
// Whether drive C's folder can be opened now.
bool drive_c_opens();
const std::filesystem::path& current_dir();
// The files of the current directory that could not be opened since it was
// set (the message files of cardsetup), each name once as it was asked for.
const std::vector<std::string>& current_dir_misses();
// Why the last file_open that failed did not open its file, as an errno
// value: ENOENT when the file, or a folder on its way, is not there.
int last_open_error();

// The Linux path for a DOS path, or nothing when it names no place inside its
// folder (another drive, a ".." that would climb out, an empty name, a
// symbolic link on the way or at its end). An existing file or folder whose
// name matches case-insensitively is taken; otherwise the name is kept as
// written.
std::optional<std::filesystem::path> resolve_dos_path(const std::string& dos_path);

// Closes every open file (for tests that start afresh).
void close_all_files();

}  // namespace host
