// The Linux console's cells as the virtual-machine test needs them, read
// back through /dev/vcsuN (each cell's Unicode character) and /dev/vcsaN (its
// attribute), with the loaded font's Unicode map (GIO_UNIMAP).
//
//   console_cells type TTY TEXT
//       types TEXT on the terminal, as if from its keyboard (TIOCSTI)
//   console_cells wait N TEXT SECONDS
//       waits until console N shows TEXT (UTF-8); status 1 on time-out
//   console_cells check N FRAMES INDEX NAME
//       compares console N with frame INDEX of FRAMES (4000 bytes a frame:
//       code-page-437 glyph, PC attribute) and prints the result lines
//       "NAME_wrong COUNT", "NAME_missing COUNT" (cells whose character the
//       font has no glyph for: the console shows its replacement there),
//       "NAME_stand_ins COUNT", and the first wrong cells
//
// What the console is to show of a cell: the glyph where the font has it, a
// blank on its colour for a full block (and a half block of one colour),
// and where the font lacks the glyph: a half block as a blank in its text
// colour, the circle as "o", a double line as the single one, any other
// glyph as a printable ASCII character. Colours: the background of a blank,
// the text colour and the background of any other cell (the terminal has 8
// colours: bright text shows as bold, which the console makes bright).
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int rows = 25, cols = 80;

// Code page 437's glyphs as Unicode (1 to 31 and 127 the ROM's glyphs).
const char32_t* const cp437 =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
    U"abcdefghijklmnopqrstuvwxyz{|}~⌂ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟"
    U"╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

// The single line of each double or mixed one.
char32_t single_of(char32_t ch) {
    static const std::u32string doubles = U"║═╔╗╚╝╠╣╦╩╬╟╢╤╧╥╨╞╡╒╕╘╛╓╖╙╜╫╪";
    static const std::u32string singles = U"│─┌┐└┘├┤┬┴┼├┤┬┴┬┴├┤┌┐└┘┌┐└┘┼┼";
    const std::size_t at = doubles.find(ch);
    return at == std::u32string::npos ? 0 : singles[at];
}

std::string utf8(char32_t ch) {
    std::string out;
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xc0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (ch & 0x3f));
    }
    return out;
}

// The whole file, read in pieces of 16 KiB (vcsu takes reads of whole
// characters only).
std::string read_all(const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    static char buffer[16384];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
}

struct console {
    std::vector<char32_t> ch;
    std::vector<unsigned char> attr;
};

bool read_console(const std::string& n, console& c) {
    const std::string u = read_all("/dev/vcsu" + n), a = read_all("/dev/vcsa" + n);
    if (u.size() < rows * cols * 4 || a.size() < 4 + rows * cols * 2) return false;
    c.ch.resize(rows * cols);
    c.attr.resize(rows * cols);
    for (int i = 0; i < rows * cols; ++i) {
        std::memcpy(&c.ch[i], u.data() + 4 * i, 4);
        c.attr[i] = static_cast<unsigned char>(a[4 + 2 * i + 1]);
    }
    return true;
}

std::vector<char32_t> font_map(const std::string& tty) {
    std::vector<char32_t> chars;
    const int fd = ::open(tty.c_str(), O_RDWR | O_NOCTTY);
    std::vector<unipair> pairs(65535);
    unimapdesc map{static_cast<unsigned short>(pairs.size()), pairs.data()};
    if (fd >= 0 && ::ioctl(fd, GIO_UNIMAP, &map) == 0)
        for (unsigned i = 0; i < map.entry_ct; ++i) chars.push_back(pairs[i].unicode);
    if (fd >= 0) ::close(fd);
    std::sort(chars.begin(), chars.end());
    return chars;
}

int type(const std::string& tty, const std::string& text) {
    const int fd = ::open(tty.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return 1;
    for (char c : text)
        if (::ioctl(fd, TIOCSTI, &c) != 0) return 1;
    ::close(fd);
    return 0;
}

int wait(const std::string& n, const std::string& text, int seconds) {
    std::string shown;
    for (int tries = seconds * 10; tries > 0; --tries) {
        console c;
        shown.clear();
        if (read_console(n, c)) {
            for (int i = 0; i < rows * cols; ++i) shown += utf8(c.ch[i]) + (i % cols == cols - 1 ? "\n" : "");
            if (shown.find(text) != std::string::npos) return 0;
        }
        const timespec pause{0, 100 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    // What the console shows instead, for the failure's report.
    std::fputs(shown.c_str(), stdout);
    return 1;
}

int check(const std::string& n, const std::string& frames, int index, const std::string& name) {
    const std::string all = read_all(frames);
    console c;
    if (all.size() < static_cast<std::size_t>(index + 1) * rows * cols * 2 || !read_console(n, c)) {
        std::printf("%s_unreadable\n", name.c_str());
        return 1;
    }
    const std::vector<char32_t> font = font_map("/dev/tty" + n);
    const auto has = [&](char32_t ch) { return std::binary_search(font.begin(), font.end(), ch); };
    int wrong = 0, missing = 0, stand_ins = 0;
    std::string report;
    for (int i = 0; i < rows * cols; ++i) {
        const unsigned char code = static_cast<unsigned char>(all[(index * rows * cols + i) * 2]);
        const unsigned char pc = static_cast<unsigned char>(all[(index * rows * cols + i) * 2 + 1]);
        const int text = pc & 15, background = (pc >> 4) & 7;
        const char32_t glyph = cp437[code];
        const bool half = code >= 220 && code <= 223;
        // The character and colours to be shown; background -1: any.
        char32_t want = glyph;
        int want_text = text, want_background = background;
        bool standing_in = false;
        if (code == 0 || code == 32 || code == 255 || ((code == 219 || half) && text == background)) {
            want = U' ', want_text = -1;
        } else if (code == 219 && text < 8) {
            want = U' ', want_text = -1, want_background = text;
        } else if (!has(glyph)) {
            standing_in = true;
            if (code == 219 || half)
                want = U' ', want_text = -1, want_background = text & 7;
            else if (glyph == U'○')
                want = U'o';
            else if (single_of(glyph) != 0)
                want = single_of(glyph);
            else
                want = 0;  // any printable ASCII character
        }
        const char32_t got = c.ch[i];
        const int got_text = c.attr[i] & 15, got_background = (c.attr[i] >> 4) & 7;
        const bool char_ok = want != 0 ? got == want : got > U' ' && got < 0x7f;
        const bool colour_ok = got_background == want_background && (want_text < 0 || got_text == want_text);
        if (!has(got) || got == 0xfffd) ++missing;
        if (standing_in && char_ok) ++stand_ins;
        if (!char_ok || !colour_ok) {
            if (++wrong <= 5) {
                char line[160];
                std::snprintf(
                    line, sizeof line,
                    "%s_cell %d %d: U+%04X text %d background %d, expected U+%04X text %d background %d\n",
                    name.c_str(), i / cols + 1, i % cols + 1, static_cast<unsigned>(got), got_text,
                    got_background, static_cast<unsigned>(want), want_text, want_background);
                report += line;
            }
        }
    }
    std::printf("%s_wrong %d\n%s_missing %d\n%s_stand_ins %d\n%s", name.c_str(), wrong, name.c_str(), missing,
                name.c_str(), stand_ins, report.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "type" && argc == 4) return type(argv[2], argv[3]);
    if (mode == "wait" && argc == 5) return wait(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "check" && argc == 6) return check(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
    std::fprintf(stderr,
                 "usage: console_cells type TTY TEXT | wait N TEXT SECONDS | check N FRAMES INDEX NAME\n");
    return 2;
}
