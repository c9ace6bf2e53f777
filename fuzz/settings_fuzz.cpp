// The settings reader fed arbitrary settings files, then the writer and the
// reader again.
//
// Input: the whole of C:\KX_DATA.
//
// Checks: read_settings takes what the file format gives (level byte as a
// signed number minus 48; modifier 10 for the second group; the choice from
// byte 2, never outside 1 to 10), and what write_settings then writes reads
// back the same.
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/host/files/dos_files.h"
#include "setup/settings.h"
#include "state/program_wide.h"

namespace fs = std::filesystem;

namespace {

const fs::path& settings_file() {
    static fs::path f = [] {
        fs::path c = fuzz_support::scratch_folder() / "drive_c";
        fs::create_directories(c);
        host::set_drive_c(c);
        return c / "KX_DATA";
    }();
    return f;
}

int choice_of(int modifier, int first) {
    const int firsts[5] = {78, 152, 153, 151, 155};
    int base = modifier == 10 ? 5 : 0;
    for (int k = 0; k < 5; ++k)
        if (firsts[k] == first) return base + k + 1;
    return base == 0 ? 1 : base;
}

std::string read_back(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& file = settings_file();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    state = program_state{};
    FUZZ_CHECK(read_settings());
    int level = 1, choice = 1;
    if (size > 0 && data[0] != 255) {
        level = static_cast<int8_t>(data[0]) - 48;
        choice = choice_of(size > 1 ? data[1] : -1, size > 2 ? data[2] : -1);
    }
    FUZZ_CHECK(state.speedset == level && state.speed_edit == level);
    FUZZ_CHECK(state.hotkey_choice == choice && state.hotkey_saved == choice);
    FUZZ_CHECK(choice >= 1 && choice <= 10);

    write_settings();
    const unsigned char pairs[5][2] = {{78, 74}, {152, 160}, {153, 161}, {151, 159}, {155, 157}};
    std::string want;
    want += static_cast<char>(48 + level);
    want += static_cast<char>(choice > 5 ? 10 : 12);
    want += static_cast<char>(pairs[(choice - 1) % 5][0]);
    want += static_cast<char>(pairs[(choice - 1) % 5][1]);
    FUZZ_CHECK(read_back(file) == want);
    state = program_state{};
    FUZZ_CHECK(read_settings());
    FUZZ_CHECK(state.speedset == level && state.hotkey_choice == choice);
    return 0;
}
