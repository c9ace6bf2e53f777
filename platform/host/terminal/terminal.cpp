// The controlling terminal as a device.
#include "platform/host/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/terminal/console_font.h"
#include "platform/host/terminal/glyph_set.h"
#include "platform/host/terminal/terminal_device.h"

namespace host {
namespace {

// The terminal's keys for the PC's extended keys.
struct terminfo_key {
    const char* name;
    unsigned char scan_code;
};
constexpr terminfo_key terminfo_keys[] = {
    {"kcuu1", scan::up},
    {"kcud1", scan::down},
    {"kcub1", scan::left},
    {"kcuf1", scan::right},
    {"khome", scan::home},
    {"kend", scan::end},
    {"kpp", scan::page_up},
    {"knp", scan::page_down},
    {"kich1", scan::insert},
    {"kdch1", scan::del},
    {"kf1", 59},
    {"kf2", 60},
    {"kf3", 61},
    {"kf4", 62},
    {"kf5", 63},
    {"kf6", 64},
    {"kf7", 65},
    {"kf8", 66},
    {"kf9", 67},
    {"kf10", 68},
    {"kf11", scan::f11},
    {"kf12", scan::f12},
    {"kcbt", 15},  // Shift+Tab
};

// Read by the signal handlers: only plain data, set up before they are
// installed.
struct device {
    int fd = -1;
    bool tried = false;
    termios original{};
    bool have_original = false;
    int wake[2] = {-1, -1};
    termios raw{};
    bool have_raw = false;
    char give_back_bytes[512] = {};
    std::size_t give_back_length = 0;
    char take_bytes[512] = {};
    std::size_t take_length = 0;
    int rows = platform::screen_rows;
    int cols = platform::screen_cols;
};
device tty;
// The terminal as tty_check found it: opened, its description loaded, for
// tty_open to take over rather than to do both again.
int checked_fd = -1;
volatile sig_atomic_t raw_in_force = 0;
volatile sig_atomic_t screen_in_force = 0;
volatile sig_atomic_t resized = 1;
volatile sig_atomic_t redraw = 0;

terminal_caps caps;
key_decoder keys;
// The terminal's request for its cursor's place (u7), "" where it has none.
std::string cursor_request;
// How long the start waits for the terminal's cursor report.
constexpr int report_wait_ms = 200;
bool rep_probed = false;

void write_all(const char* bytes, std::size_t length, bool end_on_failure) {
    while (length > 0) {
        const ssize_t n = ::write(tty.fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd out{tty.fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else {
            if (end_on_failure) tty_end(129);
            return;
        }
    }
}

void on_end_signal(int signal_number) {
    terminal_give_back();
    ::_exit(128 + signal_number);
}

// Ends the program as the signal would by default, with the terminal given
// back first: for the signals that end a program and are not handled
// otherwise (a fault, an abort).
void on_fatal_signal(int signal_number) {
    terminal_give_back();
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);  // delivered with its default action once the handler returns
}

void wake_up() {
    if (tty.wake[1] >= 0) {
        const char byte = 'w';
        [[maybe_unused]] ssize_t n = ::write(tty.wake[1], &byte, 1);
    }
}

void on_resize(int) {
    const int saved = errno;
    resized = 1;
    wake_up();
    errno = saved;
}

void take_again() {
    if (tty.have_raw && ::tcsetattr(tty.fd, TCSANOW, &tty.raw) == 0) raw_in_force = 1;
    write_all(tty.take_bytes, tty.take_length, false);
    screen_in_force = 1;
}

// Ctrl+Z or SIGTSTP: the terminal is given back while the program is
// stopped, taken again when it goes on, and the screen drawn whole again.
void on_stop(int signal_number) {
    const int saved = errno;
    const bool had_raw = raw_in_force != 0;
    const bool had_screen = screen_in_force != 0;
    // The shell may take the terminal back before this is done: giving it
    // back must not stop the program a first time (SIGTTOU), which would
    // use up the SIGCONT of the shell's fg.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, nullptr);
    terminal_give_back();
    sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
    struct sigaction stop {
    }, previous{};
    sigemptyset(&stop.sa_mask);
    stop.sa_handler = SIG_DFL;
    sigaction(signal_number, &stop, &previous);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signal_number);
    // Going on (SIGCONT).
    sigprocmask(SIG_BLOCK, &unblock, nullptr);
    sigaction(signal_number, &previous, nullptr);
    if (had_screen) {
        take_again();
    } else if (had_raw && tty.have_raw && ::tcsetattr(tty.fd, TCSANOW, &tty.raw) == 0) {
        raw_in_force = 1;
    }
    redraw = 1;
    resized = 1;
    wake_up();
    errno = saved;
}

// Going on after any stop (also SIGSTOP, which cannot be caught): the
// terminal may have been used meanwhile, so the screen is drawn whole again.
void on_continue(int) {
    const int saved = errno;
    redraw = 1;
    resized = 1;
    wake_up();
    errno = saved;
}

void install_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_end_signal;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal_number, &action, nullptr);
    action.sa_handler = on_resize;
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, nullptr);
    action.sa_handler = on_stop;
    sigaction(SIGTSTP, &action, nullptr);
}

// The glyphs as the terminal is to get them: in the locale's character set,
// and on the Linux console only those that its font has, in UTF-8 where the
// console takes UTF-8 whatever the locale (a console whose locale is C).
glyph_set glyphs_for(const terminal_caps& c, int fd) {
    glyph_source source;
    source.codeset = locale_codeset();
    source.acsc = c.acsc;
    source.smacs = c.smacs;
    source.rmacs = c.rmacs;
    std::vector<char32_t> font;
    if (console_font_chars(fd, font)) {
        source.font_has = [font = std::move(font)](char32_t ch) {
            return std::binary_search(font.begin(), font.end(), ch);
        };
        if (console_takes_utf8(fd)) source.codeset = "UTF-8";
    }
    return make_glyph_set(source);
}

void keep(const std::string& bytes, char* buffer, std::size_t size, std::size_t& length) {
    length = std::min(bytes.size(), size);
    std::memcpy(buffer, bytes.data(), length);
}

void prepare_give_back() {
    // Without an alternate screen the old picture cannot come back: the
    // terminal is left cleared, the cursor visible at the top left. With
    // one, the alternate screen is cleared before it is left, so that no
    // terminal keeps any of it (tmux keeps the rows a resize added).
    const bool alternate = !caps.smcup.empty() && !caps.rmcup.empty();
    // The alternate character set, where the glyphs use it, is made usable
    // when the screen is taken and switched off when it is given back.
    const bool charset = caps.glyphs.uses_alternate;
    const std::string bytes = caps.rmkx + (charset ? caps.rmacs : std::string{}) + caps.sgr0 + caps.clear +
                              (alternate ? caps.rmcup : std::string{}) + caps.cnorm;
    keep(bytes, tty.give_back_bytes, sizeof tty.give_back_bytes, tty.give_back_length);
    keep(
        caps.smcup + (charset ? caps.enacs : std::string{}) + caps.smkx + caps.civis + caps.sgr0 + caps.clear,
        tty.take_bytes, sizeof tty.take_bytes, tty.take_length);
}

// Where "Escape [ row ; column R" (a cursor report) for the row begins in
// the bytes, or npos; the column goes to col.
std::size_t find_report(const std::string& bytes, int row, int& col, std::size_t& length) {
    const std::string head = "\x1b[" + std::to_string(row) + ";";
    for (std::size_t at = bytes.find(head); at != std::string::npos; at = bytes.find(head, at + 1)) {
        std::size_t end = at + head.size();
        int value = 0;
        while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9' && value < 10000)
            value = value * 10 + (bytes[end++] - '0');
        if (end > at + head.size() && end < bytes.size() && bytes[end] == 'R') {
            col = value;
            length = end + 1 - at;
            return at;
        }
    }
    return std::string::npos;
}

// Whether the terminal does what its rep says: some take an xterm's entry
// and drop the repeats, which would shift the rest of a row left. A blank
// at the start of the second row, repeated once, must leave the cursor in
// the third column, as the terminal's cursor report tells; no report in
// time counts as no. The report is asked for on a row other than the
// first, so that one coming too late is no key (the key decoder drops it).
// Whatever else comes meanwhile (keys typed ahead) goes to the key decoder.
bool repeats_characters() {
    constexpr int row = 2;
    const std::string probe =
        with_params(caps.cup, row - 1, 0) + with_params(caps.rep, ' ', 2) + cursor_request;
    write_all(probe.data(), probe.size(), true);
    std::string came;
    int col = -1;
    const long deadline = tty_now_ms() + report_wait_ms;
    for (long left = report_wait_ms; left > 0 && col < 0; left = deadline - tty_now_ms()) {
        pollfd in{tty.fd, POLLIN, 0};
        const int ready = ::poll(&in, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char bytes[256];
        const ssize_t n = ::read(tty.fd, bytes, sizeof bytes);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;  // the end of the input is seen by the next wait for keys
        came.append(bytes, static_cast<std::size_t>(n));
        std::size_t length = 0;
        const std::size_t at = find_report(came, row, col, length);
        if (at != std::string::npos) came.erase(at, length);
    }
    keys.feed(came, tty_now_ms());
    return col == 3;
}

}  // namespace

bool tty_open() {
    if (tty.tried) return tty.fd >= 0;
    tty.tried = true;
    const bool checked = checked_fd >= 0;
    tty.fd = checked ? checked_fd : ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    checked_fd = -1;
    if (tty.fd < 0) return false;
    tty.have_original = ::tcgetattr(tty.fd, &tty.original) == 0;

    if (checked || terminfo_load(nullptr, tty.fd)) caps = caps_from_terminfo();
    caps.glyphs = glyphs_for(caps, tty.fd);
    cursor_request = padded(terminfo_string("u7"));
    for (const terminfo_key& key : terminfo_keys) keys.add_sequence(terminfo_string(key.name), key.scan_code);
    prepare_give_back();

    if (::pipe2(tty.wake, O_CLOEXEC | O_NONBLOCK) != 0) tty.wake[0] = tty.wake[1] = -1;
    install_handlers();
    std::atexit(terminal_give_back);
    return true;
}

const terminal_caps& tty_caps() { return caps; }
key_decoder& tty_keys() { return keys; }

void tty_raw() {
    if (raw_in_force || !tty_open() || !tty.have_original) return;
    termios raw = tty.original;
    // The terminal's suspend key (Ctrl+Z) still stops the program; the
    // interrupt and quit keys arrive as bytes (Ctrl+C is the break).
    raw.c_lflag &= ~(ECHO | ICANON | IEXTEN);
    raw.c_cc[VINTR] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tty.raw = raw;
    tty.have_raw = true;
    if (::tcsetattr(tty.fd, TCSANOW, &raw) == 0) raw_in_force = 1;
}

void tty_take_screen() {
    if (screen_in_force || !tty_open()) return;
    tty_raw();
    write_all(tty.take_bytes, tty.take_length, true);
    screen_in_force = 1;
    resized = 1;
    // Asked once for the run, not again after a stop; a terminal that
    // cannot report its cursor is taken at its entry's word.
    if (!rep_probed && !caps.rep.empty() && !cursor_request.empty()) {
        rep_probed = true;
        if (!repeats_characters()) caps.rep.clear();
    }
}

bool tty_screen_taken() { return screen_in_force != 0; }

void tty_write(const std::string& bytes) {
    if (tty_open()) write_all(bytes.data(), bytes.size(), true);
}

bool tty_size(int& rows, int& cols) {
    // Asked of the terminal only after a resize signal (or a stop).
    const bool changed = resized != 0;
    resized = 0;
    winsize size{};
    if (changed) {
        if (tty_open() && ::ioctl(tty.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            tty.rows = size.ws_row;
            tty.cols = size.ws_col;
        } else {
            tty.rows = platform::screen_rows;
            tty.cols = platform::screen_cols;
        }
    }
    rows = tty.rows;
    cols = tty.cols;
    return changed;
}

bool tty_take_redraw() {
    const bool wanted = redraw != 0;
    redraw = 0;
    return wanted;
}

std::string tty_check() {
    const char* type = std::getenv("TERM");
    const std::string name = type != nullptr && *type != 0 ? type : "(not set)";
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return "no terminal to show the screen on (/dev/tty: " + std::string(std::strerror(errno)) + ")";
    const bool known = type != nullptr && *type != 0 && terminfo_load(nullptr, fd);
    if (!known) {
        ::close(fd);
        // Most often a terminal whose own entry this machine lacks (a newer
        // terminal reached over ssh): say where to get it, and which type
        // that this machine knows would do meanwhile.
        std::string instead = "set TERM to a type that this machine's terminfo has";
        for (const char* other : {"xterm-256color", "xterm", "vt100"}) {
            if (terminfo_load(other, -1)) {
                instead = "start with TERM=" + std::string(other);
                break;
            }
        }
        terminfo_unload();
        if (type == nullptr || *type == 0) return "TERM is not set; " + instead;
        // Debian ships the entries of kitty and foot with those terminals,
        // most others in ncurses-term.
        const char* package = name.find("kitty") != std::string::npos  ? "kitty-terminfo"
                              : name.find("foot") != std::string::npos ? "foot-terminfo"
                                                                       : "ncurses-term";
        return "TERM=" + name +
               ": this machine has no terminfo entry for that terminal type; install it (Debian package " +
               package + ") or " + instead;
    }
    const bool draws = !terminfo_string("cup").empty() && !terminfo_flag("hc") && !terminfo_flag("gn");
    if (!draws) {
        ::close(fd);
        return "TERM=" + name + " cannot place the cursor; a full-screen terminal is needed";
    }
    if (checked_fd >= 0) ::close(checked_fd);
    checked_fd = fd;
    return {};
}

void terminal_guard_signals() {
    ::signal(SIGXFSZ, SIG_IGN);  // a full file is a failed write, handled where it happens
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_fatal_signal;
    for (int signal_number : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP})
        sigaction(signal_number, &action, nullptr);
    // Every other signal whose default action ends the program, unless it
    // came ignored (then it ends nothing). The kernel tells the ignored ones
    // at once (SigIgn in /proc/self/status, a mask in hexadecimal); where it
    // cannot, each is asked.
    std::vector<int> ending = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                               SIGXCPU, SIGPWR,  SIGIO,   SIGSTKFLT};
    for (int rt = SIGRTMIN; rt <= SIGRTMAX; ++rt) ending.push_back(rt);
    unsigned long long ignored = 0;
    bool known = false;
    const int status = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (status >= 0) {
        char text[8192];
        const ssize_t n = ::read(status, text, sizeof text - 1);
        ::close(status);
        text[n > 0 ? n : 0] = '\0';
        if (const char* line = std::strstr(text, "\nSigIgn:"))
            known = std::sscanf(line, "\nSigIgn: %llx", &ignored) == 1;
    }
    for (int signal_number : ending) {
        struct sigaction now {};
        const bool came_ignored =
            known ? (ignored >> (signal_number - 1)) & 1
                  : sigaction(signal_number, nullptr, &now) != 0 || now.sa_handler != SIG_DFL;
        if (!came_ignored) sigaction(signal_number, &action, nullptr);
    }
}

void tty_wait(int timeout_ms) {
    if (!tty_open()) tty_end(129);
    tty_raw();
    pollfd fds[2] = {{tty.fd, POLLIN, 0}, {tty.wake[0], POLLIN, 0}};
    const int ready = ::poll(fds, tty.wake[0] >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0 && errno != EINTR) tty_end(129);
    if (ready > 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        while (::read(tty.wake[0], drain, sizeof drain) > 0) {
        }
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        char bytes[4096];
        const ssize_t n = ::read(tty.fd, bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) tty_end(129);
        if (n > 0) keys.feed(std::string(bytes, static_cast<std::size_t>(n)), tty_now_ms());
    }
    keys.elapsed(tty_now_ms());
    if (keys.break_typed()) tty_end(130);
}

long tty_now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void tty_end(int status) {
    std::fflush(stdout);
    terminal_give_back();
    ::_exit(status);
}

void terminal_give_back() {
    if (tty.fd < 0) return;
    if (screen_in_force) {
        screen_in_force = 0;
        write_all(tty.give_back_bytes, tty.give_back_length, false);
    }
    if (raw_in_force) {
        raw_in_force = 0;
        ::tcsetattr(tty.fd, TCSANOW, &tty.original);
    }
}

}  // namespace host
