// Console output and multi-line printing fed arbitrary texts, in arbitrary
// windows, positions and colours.
//
// Input: commands, each an operation byte and its operands: a window (four
// signed bytes), a position (two signed 16-bit numbers), colours, a text
// (a length byte and that many bytes) for output_text, or a text with the
// parameters of print_message_lines (rows, column, row step and line count as
// signed bytes, skip 0 to 2, as the screens use it).
//
// Checks: the text position stays inside the window and the window on the
// screen, every cell keeps a valid attribute, line_buffer stays terminated,
// and in the whole-screen window output_text ends where the rules of line
// feed, carriage return, wrap and scroll put it.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/platform.h"
#include "screen/console.h"
#include "screen/line_buffer.h"
#include "screen/message_lines.h"

namespace {

struct reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool left(size_t n) const { return at + n <= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int8_t signed_byte() { return static_cast<int8_t>(byte()); }
    int16_t word() {
        uint16_t lo = byte();
        return static_cast<int16_t>(lo | byte() << 8);
    }
    std::string text() {
        size_t len = byte();
        if (at + len > size) len = size - at;
        std::string s(reinterpret_cast<const char*>(data + at), len);
        at += len;
        return s;
    }
};

void check_console() {
    FUZZ_CHECK(console.window_top >= 1 && console.window_top <= console.window_bottom &&
               console.window_bottom <= platform::screen_rows);
    FUZZ_CHECK(console.window_left >= 1 && console.window_left <= console.window_right &&
               console.window_right <= platform::screen_cols);
    FUZZ_CHECK(console.row >= 1 && console.row <= console.window_bottom - console.window_top + 1);
    FUZZ_CHECK(console.column >= 1 && console.column <= console.window_right - console.window_left + 1);
    FUZZ_CHECK(std::memchr(line_buffer, 0, line_buffer_size) != nullptr);
}

bool whole_screen() {
    return console.window_top == 1 && console.window_left == 1 && console.window_bottom == 25 &&
           console.window_right == 80;
}

// Where output_text of text leaves the position in the whole-screen window.
void expected_end(const char* text, int& row, int& column) {
    int at = (console.row - 1) * 80 + (console.column - 1);
    for (const char* p = text; *p; ++p) {
        if (*p == 10)
            at = (at / 80 + 1) * 80;
        else if (*p == 13)
            at = at / 80 * 80;
        else
            ++at;
        if (at >= 2000) at -= 80;
    }
    row = at / 80 + 1;
    column = at % 80 + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    console = console_state{};
    std::memset(line_buffer, 0, sizeof line_buffer);
    set_video_mode(3);
    clear_screen();
    reader in{data, size};
    for (int ops = 0; in.left(1) && ops < 64; ++ops) {
        switch (in.byte() % 8) {
            case 0: {
                int8_t t = in.signed_byte(), l = in.signed_byte(), b = in.signed_byte(), r = in.signed_byte();
                set_text_window(t, l, b, r);
                break;
            }
            case 1: {
                int16_t r = in.word(), c = in.word();
                set_text_position(r, c);
                break;
            }
            case 2:
                set_text_colour(in.signed_byte());
                break;
            case 3: {
                uint16_t low = static_cast<uint16_t>(in.word());
                set_background_colour(static_cast<int32_t>(static_cast<uint32_t>(in.word()) << 16 | low));
                break;
            }
            case 4: {
                std::string t = in.text();
                bool model = whole_screen();
                int row = 0, column = 0;
                if (model) expected_end(t.c_str(), row, column);
                output_text(t.c_str());
                if (model) FUZZ_CHECK(console.row == row && console.column == column);
                break;
            }
            case 5: {
                int8_t first = in.signed_byte(), column = in.signed_byte(), base = in.signed_byte(),
                       step = in.signed_byte(), lines = in.signed_byte();
                int skip = in.byte() % 3;
                std::string t = in.text();
                print_message_lines(t.c_str(), first, column, base, step, static_cast<i16>(skip), lines);
                break;
            }
            case 6:
                clear_screen();
                break;
            default:
                display_cursor(in.byte() & 1);
                break;
        }
        check_console();
    }
    const platform::cell* cells = platform::screen_cells();
    for (int k = 0; k < platform::screen_rows * platform::screen_cols; ++k) FUZZ_CHECK(cells[k].attr < 128);
    return 0;
}
