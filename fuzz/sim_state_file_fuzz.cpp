// The simulated PC's state-file reader fed arbitrary bytes, as text and as a
// file on disk. Whatever it reads must write back as a file that reads again
// without problems to the same state; what it cannot read keeps the value of
// the state it starts from; its messages stay short and printable.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/host/sim/sim_state_file.h"

namespace {

namespace fs = std::filesystem;

void check(bool ok) {
    if (!ok) std::abort();
}

void check_messages(const std::vector<std::string>& problems) {
    for (const std::string& p : problems) {
        check(p.size() < 400);
        for (char c : p) check(c >= ' ' && c < 127);
    }
}

// The state file's folder, in the process's own scratch folder.
const fs::path& folder() {
    static const fs::path path = [] {
        fs::path p = fuzz_support::scratch_folder() / "state";
        fs::create_directories(p);
        return p;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> problems;
    sim::pc_state read = host::parse_sim_state(text, problems);
    check_messages(problems);
    const std::string written = host::format_sim_state(read);
    std::vector<std::string> again;
    check(host::format_sim_state(host::parse_sim_state(written, again)) == written);
    check(again.empty());

    // A running program's state as the base: a file read without problems
    // gives the same state whatever the base; else only what was read changes.
    sim::pc_state base;
    base.card_present = false;
    base.set_level(11);
    base.has_last_write = true;
    base.last_write = 0xBEEF;
    base.a = {sim::stick_mode::sweep, 1, 2};
    base.b = {sim::stick_mode::fixed, 4095, 0};
    base.button_down[sim::button_a2] = true;
    std::vector<std::string> based_problems;
    sim::pc_state based = host::parse_sim_state(text, based_problems, base);
    check(based_problems.size() == problems.size());
    if (problems.empty()) check(host::format_sim_state(based) == written);

    // The same bytes as a state file on disk.
    const fs::path file = folder() / "sim";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        check(static_cast<bool>(out));
    }
    sim::pc_state loaded;
    std::vector<std::string> load_problems;
    check(host::load_sim_state(file, loaded, load_problems) == host::load_outcome::loaded);
    check_messages(load_problems);
    if (size <= 64 * 1024) check(host::format_sim_state(loaded) == written);
    return 0;
}
