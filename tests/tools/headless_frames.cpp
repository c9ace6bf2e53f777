// Runs cardsetup on the headless platform with the files of a DOS test
// folder and writes what the screen shows at every key wait, in the layout
// of the adapter's text memory (4000 bytes a frame: glyph, attribute), so
// that it can be compared byte for byte with what the DOS build shows.
//
//   headless_frames FOLDER FRAMES [OUT]
//
// FOLDER holds what the DOS run gets: KEYS.BIN (the key bytes), the message
// files msg*, and optionally KX_DATA, T_HOT.DAT and CARD.REG (the card's four
// register bits as one hexadecimal digit; no file: no card) and JOY_A.POS
// (joystick A plugged in at the position "X Y"; no file: absent). Joystick B
// is absent, as on a game port with nothing plugged in. OUT receives standard
// output with DOS line ends. The settings file as the run leaves it is
// written back as FOLDER/KX_DATA.LNX.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "setup/program.h"
#include "tests/support/headless.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: headless_frames FOLDER FRAMES [OUT]\n");
        return 2;
    }
    fs::path folder = argv[1];
    headless::reset();
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        std::string lower;
        for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.rfind("msg", 0) == 0) fs::copy_file(entry.path(), headless::current_dir() / lower);
        if (lower == "kx_data" || lower == "t_hot.dat")
            fs::copy_file(entry.path(), headless::drive_c() / name);
    }
    sim::pc_state& pc = headless::machine().state;
    pc.a.mode = sim::stick_mode::absent;
    pc.b.mode = sim::stick_mode::absent;
    int x = 0, y = 0;
    if (std::sscanf(headless::read_file(folder / "JOY_A.POS").c_str(), "%d %d", &x, &y) == 2) {
        pc.a.mode = sim::stick_mode::fixed;
        pc.a.x = static_cast<u16>(x);
        pc.a.y = static_cast<u16>(y);
    }
    std::string card = headless::read_file(folder / "CARD.REG");
    pc.card_present = !card.empty();
    if (pc.card_present) pc.register_bits = static_cast<u8>(std::stoi(card.substr(0, 1), nullptr, 16));

    std::ofstream frames(argv[2], std::ios::binary | std::ios::trunc);
    headless::on_key_wait([&frames] {
        if (headless::video_mode() != 3) return;
        for (int row = 1; row <= platform::screen_rows; ++row)
            for (int col = 1; col <= platform::screen_cols; ++col) {
                platform::cell c = headless::cell_at(row, col);
                frames.put(static_cast<char>(c.code)).put(static_cast<char>(c.attr));
            }
    });
    headless::keys(headless::read_file(folder / "KEYS.BIN"));
    int status = 0;
    try {
        cardsetup_main();
    } catch (const headless::out_of_keys&) {
        std::fprintf(stderr, "headless_frames: the keys ran out before the program ended\n");
        status = 1;
    }
    if (argc == 4) {
        std::string dos;
        for (char c : headless::stdout_text()) {
            if (c == '\n') dos += '\r';
            dos += c;
        }
        headless::write_file(argv[3], dos);
    }
    fs::path settings = headless::drive_c() / "KX_DATA";
    if (fs::exists(settings))
        fs::copy_file(settings, folder / "KX_DATA.LNX", fs::copy_options::overwrite_existing);
    return status;
}
