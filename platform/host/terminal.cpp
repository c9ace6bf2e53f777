// The controlling terminal as a device.
#include "platform/host/terminal.h"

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

#include "platform/host/terminal_device.h"

namespace host {
namespace {

// The terminal's keys for the PC's extended keys.
struct terminfo_key {
    const char* name;
    unsigned char scan_code;
};
// tty_open looks up each name in terminfo and gives the string found to the key decoder with its
// scan code. With ansi_caps in use, none of these are added.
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

// For a terminal that terminfo does not describe well enough to draw on:
// the ANSI sequences that nearly every terminal emulator understands.
terminal_caps ansi_caps() {
    terminal_caps caps;
    // The %i makes both parameters count from 1, so row 4, column 9, counted from 0, comes out as
    // ESC[5;10H.
    caps.cup = "\x1b[%i%p1%d;%p2%dH";
    caps.setaf = "\x1b[3%p1%dm";
    caps.setab = "\x1b[4%p1%dm";
    caps.bold = "\x1b[1m";
    caps.sgr0 = "\x1b[m";
    caps.rmam = "\x1b[?7l";
    caps.smam = "\x1b[?7h";
    caps.smcup = "\x1b[?1049h";
    caps.rmcup = "\x1b[?1049l";
    caps.civis = "\x1b[?25l";
    caps.cnorm = "\x1b[?25h";
    caps.clear = "\x1b[H\x1b[2J";
    caps.colours = 8;
    caps.auto_margins = true;
    return caps;
}

// Read by the signal handlers: only plain data, set up before they are
// installed.
struct device {
    int fd = -1;
    // Set before the open, so a failure is remembered and /dev/tty is not tried again.
    bool tried = false;
    termios original{};
    bool have_original = false;
    // on_resize writes to the second end and tty_wait polls the first; both are -1 when there is
    // no pipe.
    int wake[2] = {-1, -1};
    // A fixed copy of the restoring sequences, so that a signal handler need not build a
    // std::string.
    char give_back_bytes[512] = {};
    std::size_t give_back_length = 0;
};
device tty;
volatile sig_atomic_t raw_in_force = 0;
volatile sig_atomic_t screen_in_force = 0;
// Starts at 1, so the first tty_size reports a change.
volatile sig_atomic_t resized = 1;

terminal_caps caps;
key_decoder keys;

// Carries on after a partial write or an interruption, and waits up to 100 ms at a time while the
// terminal takes no more. terminal_give_back passes false: with true, a failed write would go
// through tty_end and replace the intended exit status by 129.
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

// The status follows the shell's convention: SIGINT, signal 2, ends with 130. _exit runs no atexit
// handlers, hence the direct call to give the terminal back.
void on_end_signal(int signal_number) {
    terminal_give_back();
    ::_exit(128 + signal_number);
}

void on_resize(int) {
    // The interrupted code may be about to read errno, which the write below can change.
    const int saved = errno;
    resized = 1;
    if (tty.wake[1] >= 0) {
        const char byte = 'w';
        [[maybe_unused]] ssize_t n = ::write(tty.wake[1], &byte, 1);
    }
    errno = saved;
}

void install_handlers() {
    // The flags stay zero, without SA_RESTART, so a signal can end a blocking call with EINTR;
    // write_all and tty_wait allow for that.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_end_signal;
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal_number, &action, nullptr);
    action.sa_handler = on_resize;
    sigaction(SIGWINCH, &action, nullptr);
}

void prepare_give_back() {
    const std::string bytes = caps.rmkx + caps.sgr0 + caps.cnorm + caps.rmcup;
    tty.give_back_length = std::min(bytes.size(), sizeof tty.give_back_bytes);
    std::memcpy(tty.give_back_bytes, bytes.data(), tty.give_back_length);
}

}  // namespace

bool tty_open() {
    if (tty.tried) return tty.fd >= 0;
    tty.tried = true;
    tty.fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty.fd < 0) return false;
    tty.have_original = ::tcgetattr(tty.fd, &tty.original) == 0;

    if (terminfo_load(nullptr, tty.fd)) caps = caps_from_terminfo();
    if (caps.cup.empty()) {
        caps = ansi_caps();
    } else {
        for (const terminfo_key& key : terminfo_keys)
            keys.add_sequence(terminfo_string(key.name), key.scan_code);
    }
    // Must come before install_handlers, as on_end_signal may need these bytes at once.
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
    // Without ISIG, Ctrl+C arrives as a byte instead of a signal, and tty_wait ends the program
    // when the decoder reports it.
    raw.c_lflag &= ~(ECHO | ICANON | ISIG | IEXTEN);
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | INPCK);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(tty.fd, TCSANOW, &raw) == 0) raw_in_force = 1;
}

void tty_take_screen() {
    if (screen_in_force || !tty_open()) return;
    tty_raw();
    // smcup goes first, so that the clearing falls on the alternate screen and not on the user's
    // text.
    tty_write(caps.smcup + caps.smkx + caps.civis + caps.sgr0 + caps.clear);
    screen_in_force = 1;
    resized = 1;
}

bool tty_screen_taken() { return screen_in_force != 0; }

void tty_write(const std::string& bytes) {
    if (tty_open()) write_all(bytes.data(), bytes.size(), true);
}

bool tty_size(int& rows, int& cols) {
    const bool changed = resized != 0;
    // Cleared before the size is read: a resize that comes in between sets it again and is
    // reported by the next call.
    resized = 0;
    winsize size{};
    if (tty_open() && ::ioctl(tty.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        cols = size.ws_col;
    } else {
        rows = platform::screen_rows;
        cols = platform::screen_cols;
    }
    return changed;
}

void tty_wait(int timeout_ms) {
    if (!tty_open()) tty_end(129);
    tty_raw();
    pollfd fds[2] = {{tty.fd, POLLIN, 0}, {tty.wake[0], POLLIN, 0}};
    // Without a pipe only the first entry is polled, and the second keeps its revents of 0, so the
    // test below is false.
    const int ready = ::poll(fds, tty.wake[0] >= 0 ? 2 : 1, timeout_ms);
    if (ready < 0 && errno != EINTR) tty_end(129);
    if (ready > 0 && (fds[1].revents & POLLIN)) {
        char drain[64];
        // The pipe is non-blocking, so this loop stops once it is empty; bytes left there would
        // make the next poll return at once.
        while (::read(tty.wake[0], drain, sizeof drain) > 0) {
        }
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        char bytes[256];
        const ssize_t n = ::read(tty.fd, bytes, sizeof bytes);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) tty_end(129);
        if (n > 0) keys.feed(std::string(bytes, static_cast<std::size_t>(n)), tty_now_ms());
    }
    // Reached after a timeout too, so the decoder learns of passing time even when no byte came.
    keys.elapsed(tty_now_ms());
    if (keys.break_typed()) tty_end(130);
}

long tty_now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void tty_end(int status) {
    // _exit does not flush stdio, so pending text would be lost without this.
    std::fflush(stdout);
    terminal_give_back();
    ::_exit(status);
}

void terminal_give_back() {
    if (tty.fd < 0) return;
    if (screen_in_force) {
        // Cleared before the write, so a further call, such as the one from atexit, does not send
        // the bytes twice.
        screen_in_force = 0;
        write_all(tty.give_back_bytes, tty.give_back_length, false);
    }
    if (raw_in_force) {
        raw_in_force = 0;
        ::tcsetattr(tty.fd, TCSANOW, &tty.original);
    }
}

}  // namespace host
