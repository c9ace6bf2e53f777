// Opening the 66 message files by DOS name, as cardsetup's start-up does, in
// a current directory that holds only them and in one that also holds 50,000
// other files; and one name whose case differs from the file's, which still
// needs the folder listed.
//
//   kx_bench --benchmark_filter=DosPath
//
// "Time" is per round of 66 opens, reads and closes (or one open for the
// case-differing name).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/files/dos_files.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// A folder with the message files and extra other files, made once per size.
fs::path folder_with(int extra) {
    fs::path folder = fs::temp_directory_path() /
                      ("kx-bench-lookup-" + std::to_string(getpid()) + "-" + std::to_string(extra));
    if (fs::exists(folder / "done")) return folder;
    fs::create_directories(folder);
    for (int n = 41; n <= 104; ++n) std::ofstream(folder / ("msg" + std::to_string(n))) << "text " << n;
    std::ofstream(folder / "msg201") << "text 201";
    std::ofstream(folder / "Mixed") << "x";
    for (int i = 0; i < extra; ++i) {
        int fd = ::open((folder / ("other" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) ::close(fd);
    }
    std::ofstream(folder / "done") << "";
    return folder;
}

void message_files(benchmark::State& st) {
    fs::path folder = folder_with(static_cast<int>(st.range(0)));
    host::set_current_dir(folder);
    char name[8];
    for (auto _ : st) {
        for (int i = 0; i < 66; ++i) {
            int n = i < 64 ? 41 + i : (i == 64 ? 79 : 201);
            std::snprintf(name, sizeof name, "msg%d", n);
            int h = platform::file_open(name, platform::file_mode::read_text);
            if (h == platform::no_file) {
                st.SkipWithError("a message file is missing");
                return;
            }
            while (platform::file_get(h) >= 0) {
            }
            platform::file_close(h);
        }
    }
}
BENCHMARK(message_files)->Name("DosPath/message_files")->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond);

void case_differs(benchmark::State& st) {
    fs::path folder = folder_with(static_cast<int>(st.range(0)));
    host::set_current_dir(folder);
    for (auto _ : st) {
        int h = platform::file_open("MIXED", platform::file_mode::read_binary);
        if (h == platform::no_file) {
            st.SkipWithError("MIXED not found");
            return;
        }
        platform::file_close(h);
    }
}
BENCHMARK(case_differs)->Name("DosPath/case_differs")->Arg(0)->Arg(50000)->Unit(benchmark::kMillisecond);

// The folders go when the benchmarks end.
struct remove_folders {
    ~remove_folders() {
        std::error_code ec;
        for (int extra : {0, 50000})
            fs::remove_all(fs::temp_directory_path() /
                               ("kx-bench-lookup-" + std::to_string(getpid()) + "-" + std::to_string(extra)),
                           ec);
    }
} remove_at_exit;

}  // namespace
