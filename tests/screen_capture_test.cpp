// Text captures of the main, speed and hot-key screens with the shipped
// French messages (the set of the README's pictures), for the documentation.
// Runs only when KX_SCREEN_DOCS names the folder to write them into, for
// instance
//   KX_SCREEN_DOCS=docs/screens build/kx_tests --gtest_filter='ScreenCapture*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host/terminal/cp437.h"
#include "setup/messages.h"
#include "setup/screens.h"
#include "setup/state.h"
#include "tests/support/headless.h"

namespace {

// The screen's glyphs as UTF-8 text, one line a row, colours left out.
std::string screen_text() {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
        std::string line;
        for (int col = 1; col <= 80; ++col) {
            std::uint8_t g = headless::glyph_at(row, col);
            line += g == 0 ? std::string(" ") : std::string(host::cp437_glyph_utf8(g));
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

}  // namespace

TEST(ScreenCapture, WritesTextCapturesOfTheScreens) {
    const char* target = std::getenv("KX_SCREEN_DOCS");
    if (target == nullptr || *target == 0) GTEST_SKIP() << "KX_SCREEN_DOCS is not set";
    const std::filesystem::path messages = std::filesystem::path(KX_BINARY_DIR) / "messages" / "fr";
    if (!std::filesystem::exists(messages / "msg41")) GTEST_SKIP() << "the message files are not built";

    headless::reset();
    for (const auto& entry : std::filesystem::directory_iterator(messages))
        std::filesystem::copy_file(entry.path(), headless::current_dir() / entry.path().filename());
    load_messages();
    ASSERT_EQ(headless::stdout_text(), "");  // every file was found
    std::filesystem::create_directories(target);

    auto write = [&](const char* name) {
        std::ofstream(std::filesystem::path(target) / name, std::ios::binary) << screen_text();
    };
    state.menu_item = 3;
    draw_main_screen();
    write("main.txt");
    state.speedset = 9;
    draw_speed_screen();
    show_speed_level();
    write("speed.txt");
    state.hotkey_choice = state.hotkey_saved = 6;
    draw_hotkey_screen();
    draw_hotkey_line(6);  // the highlight bar, as the screen opens
    write("hotkey.txt");
}
