// The text captures of the main, speed and hot-key screens in docs/screens,
// with the shipped French messages (the set of the README's pictures): the
// screens as drawn must match them. After a deliberate change of a screen,
//   KX_WRITE_SCREENS=1 build/test-plain/kx_tests --gtest_filter='ScreenCapture*'
// writes them again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/host/terminal/cp437.h"
#include "setup/messages.h"
#include "setup/screens.h"
#include "state/program_wide.h"
#include "tests/support/headless.h"

namespace {

namespace fs = std::filesystem;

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

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where two captures part, for the failure message: the first row that
// differs, as kept and as drawn.
std::string first_difference(const std::string& kept, const std::string& drawn) {
    std::istringstream a(kept), b(drawn);
    std::string line_a, line_b;
    for (int row = 1;; ++row) {
        bool more_a = static_cast<bool>(std::getline(a, line_a));
        bool more_b = static_cast<bool>(std::getline(b, line_b));
        if (!more_a && !more_b) return "";
        if (!more_a) line_a = "(nothing)";
        if (!more_b) line_b = "(nothing)";
        if (line_a != line_b)
            return "row " + std::to_string(row) + " kept:\n  " + line_a + "\ndrawn:\n  " + line_b;
    }
}

const fs::path screens_folder = fs::path(KX_SOURCE_DIR) / "docs" / "screens";

// Compares the screen as drawn now with docs/screens/NAME, or writes it there
// when KX_WRITE_SCREENS is set.
void capture(const char* name) {
    const fs::path path = screens_folder / name;
    const std::string drawn = screen_text();
    const char* write = std::getenv("KX_WRITE_SCREENS");
    if (write != nullptr && *write != 0) {
        std::ofstream(path, std::ios::binary) << drawn;
        return;
    }
    ASSERT_TRUE(fs::exists(path)) << path << " is missing; KX_WRITE_SCREENS=1 writes it";
    const std::string kept = file_text(path);
    EXPECT_TRUE(kept == drawn)
        << path << " is not what the program draws; " << first_difference(kept, drawn)
        << "\nafter a deliberate change of the screen, KX_WRITE_SCREENS=1 writes it again";
}

}  // namespace

TEST(ScreenCapture, TheCapturesInDocsAreWhatTheProgramDraws) {
    const fs::path messages = fs::path(KX_BINARY_DIR) / "messages" / "fr";
    ASSERT_TRUE(fs::exists(messages / "msg41")) << "the French message set is not built in " << messages;

    headless::reset();
    for (const auto& entry : fs::directory_iterator(messages))
        fs::copy_file(entry.path(), headless::current_dir() / entry.path().filename());
    load_messages();
    ASSERT_EQ(headless::stdout_text(), "");  // every file was found

    state.menu_item = 3;
    draw_main_screen();
    capture("main.txt");
    state.speedset = 9;
    draw_speed_screen();
    show_speed_level();
    capture("speed.txt");
    state.hotkey_choice = state.hotkey_saved = 6;
    draw_hotkey_screen();
    draw_hotkey_line(6);  // the highlight bar, as the screen opens
    capture("hotkey.txt");
}
