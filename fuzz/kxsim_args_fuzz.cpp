// kxsim's argument handling fed arbitrary argument vectors, on a state file
// of its own. The bytes are split at each NUL into arguments; when they hold
// two NULs in a row, what comes before is first written as the state file
// (so that damaged files are tried too) and the arguments follow.
//
// Every run must exit 0 (a show or a change), or 2 with the usage line for
// bad arguments, which leave the file exactly as it was; after a change the
// file reads back without problems and shows what kxsim printed. `gamepads`
// lists the host's game controllers (status 1 where they cannot be read)
// and leaves the file alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host/sim/sim_state_file.h"
#include "tools/kxsim_command.h"
#include "tools/kxsim_gamepad.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) std::abort();
}

// The state file's folder, in the process's own scratch folder.
const fs::path& folder() {
    static const fs::path path = [] {
        fs::path p = fuzz_support::scratch_folder() / "kxsim";
        fs::create_directories(p);
        return p;
    }();
    return path;
}

std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const fs::path file = folder() / "state" / "sim";
    std::size_t args_from = 0;
    if (std::size_t split = bytes.find(std::string("\0\0", 2)); split != std::string::npos) {
        fs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(split));
        args_from = split + 2;
    }
    std::vector<std::string> args;
    if (args_from < bytes.size()) {
        std::string rest = bytes.substr(args_from);
        std::size_t start = 0;
        for (;;) {
            std::size_t end = rest.find('\0', start);
            args.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }

    const bool existed = fs::exists(file);
    const std::string before = existed ? slurp(file) : std::string();
    static std::FILE* null_out = std::fopen("/dev/null", "w");
    char* printed = nullptr;
    std::size_t printed_size = 0;
    std::FILE* out = open_memstream(&printed, &printed_size);
    check(out && null_out);
    int status = kxsim::run(args, file, out, null_out);
    std::fclose(out);
    const std::string shown(printed, printed_size);
    std::free(printed);

    if (kxsim::is_gamepads_command(args)) {
        check(status == 0 || status == 1);
        check(fs::exists(file) == existed);
        if (existed) check(slurp(file) == before);
        return 0;
    }
    check(status == 0 || status == 2);
    if (status == 2) {
        check(shown.empty());
        check(fs::exists(file) == existed);
        if (existed) check(slurp(file) == before);
        return 0;
    }
    const bool show = args.empty() || (args.size() == 1 && args[0] == "show");
    std::vector<std::string> problems;
    sim::pc_state now = host::parse_sim_state(slurp(file), problems);
    check(shown == host::format_sim_state(now) || (show && existed));
    if (!show || !existed) check(problems.empty());
    // No temporary file is left beside it.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path()))
        entries += e.path().filename() != "sim.lock";
    check(entries == 1);
    return 0;
}
