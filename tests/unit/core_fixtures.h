// Small fixtures for the tests of cardsetup's core and of kxvalue: message
// files in the current directory, the settings file and the flag file.
#pragma once

#include <sys/stat.h>

#include <string>

#include "tests/support/headless.h"

namespace core_fixtures {

// The 66 message files as cardsetup loads them, by file number.
inline std::string message_file_name(int number) { return "msg" + std::to_string(number); }

// Writes msg41 to msg104 and msg201, each holding "text N", except the one
// numbered skip (0 skips nothing).
inline void write_message_files(int skip = 0) {
    for (int n = 41; n <= 104; ++n)
        if (n != skip)
            headless::write_file(headless::current_dir() / message_file_name(n), "text " + std::to_string(n));
    if (skip != 201) headless::write_file(headless::current_dir() / "msg201", "text 201");
}

inline std::filesystem::path settings_file() { return headless::drive_c() / "KX_DATA"; }
inline std::filesystem::path flag_file() { return headless::drive_c() / "T_HOT.DAT"; }

// The inode of a file, to tell a file rewritten in place of the old one.
inline ino_t inode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return info.st_ino;
}

}  // namespace core_fixtures
