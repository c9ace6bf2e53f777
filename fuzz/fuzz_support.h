// What the fuzz targets share: a platform for the system's code with the
// display cells in memory, keys that are always Enter, no commands, standard
// output counted and dropped, and ports that read as all ones; the files are
// the host's own (platform/host/files/dos_files), in a scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz_support {

// A folder of this process's own, made on first use and removed at exit
// (on a memory file system where there is one, so that saves are cheap).
const std::filesystem::path& scratch_folder();

// Bytes written to standard output since the process started.
std::size_t stdout_bytes();

// Ends the run as a finding: the fuzzer keeps the input that led here.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

}  // namespace fuzz_support

#define FUZZ_CHECK(condition)                                                   \
    do {                                                                        \
        if (!(condition)) ::fuzz_support::finding("check failed: " #condition); \
    } while (0)
