#include "platform/host/sim/sim_state_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>

#include "platform/host/files/safe_replace.h"
#include "platform/host/files/xdg.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// A longer file is not a state file; the rest of it is not read.
constexpr std::size_t max_file_bytes = 64 * 1024;

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// 0x followed by one to four hexadecimal digits (either case; written in lower case).
bool read_hex_word(const std::string& s, u16& out) {
    if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    unsigned v = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    out = static_cast<u16>(v);
    return true;
}

std::string stick_text(const sim::stick& s) {
    switch (s.mode) {
        case sim::stick_mode::absent:
            return "none";
        case sim::stick_mode::sweep:
            return "sweep";
        case sim::stick_mode::gamepad:
            return "gamepad " + std::to_string(s.pad) + (s.side == sim::pad_side::left ? " left" : " right");
        case sim::stick_mode::fixed:
            break;
    }
    return std::to_string(s.x) + " " + std::to_string(s.y);
}

// The items of the file, in the order they are written.
enum item {
    card_item,
    level_item,
    last_write_item,
    joystick_a_item,
    joystick_b_item,
    buttons_item,
    item_count
};
const char* const item_names[item_count] = {"card",       "level",      "last_write",
                                            "joystick_a", "joystick_b", "buttons"};

// Reads one item's words into state; false when they do not make sense. On
// false, state is left as it was.
bool read_item(int which, const std::vector<std::string>& w, sim::pc_state& state) {
    switch (which) {
        case card_item:
            if (w.size() != 2 || (w[1] != "present" && w[1] != "absent")) return false;
            state.card_present = w[1] == "present";
            return true;
        case level_item: {
            int level;
            if (w.size() != 2 || !read_level(w[1], level)) return false;
            state.set_level(level);
            return true;
        }
        case last_write_item: {
            if (w.size() != 2) return false;
            if (w[1] == "none") {
                state.has_last_write = false;
                state.last_write = 0;
                return true;
            }
            u16 v;
            if (!read_hex_word(w[1], v)) return false;
            state.has_last_write = true;
            state.last_write = v;
            return true;
        }
        case joystick_a_item:
            return read_stick({w.begin() + 1, w.end()}, state.a);
        case joystick_b_item:
            return read_stick({w.begin() + 1, w.end()}, state.b);
        case buttons_item: {
            bool down[4] = {false, false, false, false};
            bool seen[4] = {false, false, false, false};
            for (std::size_t i = 1; i < w.size(); ++i) {
                bool ok = false;
                for (int b = 0; b < 4 && !ok; ++b) {
                    std::string name = std::string(button_names[b]) + "=";
                    if (w[i].rfind(name, 0) != 0 || seen[b]) continue;
                    std::string v = w[i].substr(name.size());
                    if (v != "up" && v != "down") continue;
                    down[b] = v == "down";
                    seen[b] = ok = true;
                }
                if (!ok) return false;
            }
            for (int b = 0; b < 4; ++b)
                if (!seen[b]) return false;
            for (int b = 0; b < 4; ++b) state.button_down[b] = down[b];
            return true;
        }
    }
    return false;
}

// A line as it can be shown in a message: printable, and not too long.
std::string shown(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (c == '\r') continue;
        if (out.size() == 60) return out + "...";
        out += c >= ' ' && c < 127 ? c : '?';
    }
    return out;
}

std::string errno_text() { return std::strerror(errno); }

// What is at a path that is not a regular file, for messages.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a regular file";
}

void lock_exclusive(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

}  // namespace

fs::path default_sim_file() {
    if (const char* f = std::getenv("KX_SIM_FILE"); f && *f) return fs::path(f);
    fs::path state = xdg_base_folder("XDG_STATE_HOME", ".local/state");
    if (state.empty()) state = "/.local/state";  // no home folder at all: the root folder stands for it
    return state / "kx" / "sim";
}

std::string format_sim_state(const sim::pc_state& s) {
    char last_write[8];
    std::snprintf(last_write, sizeof last_write, "0x%04x", static_cast<unsigned>(s.last_write));
    std::string out;
    out += std::string("card ") + (s.card_present ? "present" : "absent") + "\n";
    out += "level " + std::to_string(s.level()) + "\n";
    out += std::string("last_write ") + (s.has_last_write ? last_write : "none") + "\n";
    out += "joystick_a " + stick_text(s.a) + "\n";
    out += "joystick_b " + stick_text(s.b) + "\n";
    out += "buttons";
    for (int b = 0; b < 4; ++b)
        out += std::string(" ") + button_names[b] + "=" + (s.button_down[b] ? "down" : "up");
    out += "\n";
    return out;
}

sim::pc_state parse_sim_state(const std::string& text, std::vector<std::string>& problems,
                              const sim::pc_state& base) {
    sim::pc_state state = base;
    bool seen[item_count] = {};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> w = words_of(line);
        if (w.empty() || w[0][0] == '#') continue;
        std::string where = "line " + std::to_string(number) + ": ";
        int which = -1;
        for (int i = 0; i < item_count; ++i)
            if (w[0] == item_names[i]) which = i;
        if (which < 0) {
            problems.push_back(where + "unknown item \"" + shown(w[0]) + "\", ignored");
            continue;
        }
        if (read_item(which, w, state))
            seen[which] = true;
        else
            problems.push_back(where + "cannot read \"" + shown(line) + "\", ignored");
    }
    for (int i = 0; i < item_count; ++i)
        if (!seen[i])
            problems.push_back(std::string("no readable \"") + item_names[i] +
                               "\" line, the default is used");
    return state;
}

bool sim_file_usable(const fs::path& file, std::string& why) {
    fs::path name = file.filename();
    if (name.empty() || name == "." || name == "..") {
        why = file.string() + " names a folder, not a regular file";
        return false;
    }
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) return true;  // missing (or unreachable: reported when used)
    if (S_ISREG(st.st_mode)) return true;
    why = file.string() + " is " + kind_of(st.st_mode) + ", not a regular file";
    if (S_ISLNK(st.st_mode)) why += " (links are not followed: name the file itself)";
    return false;
}

read_outcome read_sim_text(const fs::path& file, std::string& text, std::string& error) {
    text.clear();
    struct stat named;
    if (::lstat(file.c_str(), &named) != 0) {
        if (errno == ENOENT) return read_outcome::missing;
        error = "cannot read " + file.string() + ": " + errno_text();
        return read_outcome::failed;
    }
    if (!S_ISREG(named.st_mode)) {
        error = file.string() + " is " + kind_of(named.st_mode) + ", not a regular file";
        return read_outcome::failed;
    }
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return read_outcome::missing;  // renamed away just now
        error = "cannot read " + file.string() + ": " + errno_text();
        return read_outcome::failed;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        error = file.string() + " is not a regular file";
        return read_outcome::failed;
    }
    text.resize(max_file_bytes + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + file.string() + ": " + errno_text();
            ::close(fd);
            text.clear();
            return read_outcome::failed;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    if (text.size() > max_file_bytes) {
        text.resize(max_file_bytes);
        error = "the file is longer than " + std::to_string(max_file_bytes) + " bytes, the rest is ignored";
    }
    return read_outcome::read;
}

load_outcome load_sim_state(const fs::path& file, sim::pc_state& state, std::vector<std::string>& problems,
                            std::string* text_out) {
    state = sim::pc_state{};
    std::string text, error;
    switch (read_sim_text(file, text, error)) {
        case read_outcome::missing: {
            std::error_code ec;
            if (!file.parent_path().empty()) fs::create_directories(file.parent_path(), ec);
            if (save_sim_state(file, state, error, text_out)) return load_outcome::created;
            problems.push_back("cannot create " + file.string() + ": " + error);
            return load_outcome::failed;
        }
        case read_outcome::failed:
            problems.push_back(error);
            return load_outcome::failed;
        case read_outcome::read:
            break;
    }
    if (!error.empty()) problems.push_back(error);
    state = parse_sim_state(text, problems);
    if (text_out) *text_out = std::move(text);
    return load_outcome::loaded;
}

namespace {

bool write_all(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// ".sim." followed by six letters or digits: a temporary file of this file.
bool is_temp_name(const char* entry, const std::string& prefix) {
    std::size_t n = std::strlen(entry);
    if (n != prefix.size() + 6 || std::strncmp(entry, prefix.c_str(), prefix.size()) != 0) return false;
    for (std::size_t i = prefix.size(); i < n; ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
}

// Removes the temporary files beside the state file that no process holds:
// their writers were killed before the rename. A live writer holds a lock on
// its temporary file from before the file has a name until after the rename.
void remove_stale_temps(int dir, const std::string& prefix) {
    int listing = ::dup(dir);
    if (listing < 0) return;
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        if (!is_temp_name(e->d_name, prefix)) continue;
        struct stat named;
        if (::fstatat(dir, e->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode)) continue;
        int fd = ::openat(dir, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened, again;
        // Still the same file under that name once the lock is ours.
        if (::fstat(fd, &opened) == 0 && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, e->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 && again.st_ino == opened.st_ino &&
            again.st_dev == opened.st_dev)
            ::unlinkat(dir, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

// Six letters or digits, different in every call.
std::string random_suffix() {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long counter = 0;
    unsigned long long v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) v = 0;
    v ^= (static_cast<unsigned long long>(::getpid()) << 32) ^ (++counter * 0x9E3779B97F4A7C15ull) ^
         static_cast<unsigned long long>(std::time(nullptr));
    std::string s;
    for (int i = 0; i < 6; ++i, v /= 62) s += chars[v % 62];
    return s;
}

// The temporary names of the state file: the prefix and six letters or digits.
temp_name_source temp_names(const std::string& prefix) {
    return [prefix] { return prefix + random_suffix(); };
}

// A new named temporary file in dir, locked; -1 when none can be made.
int make_named_temp(int dir, const std::string& prefix, std::string& name) {
    int fd = create_named(dir, temp_names(prefix), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600, name);
    if (fd >= 0) lock_exclusive(fd);
    return fd;
}

}  // namespace

bool save_sim_state(const fs::path& file, const sim::pc_state& state, std::string& error,
                    std::string* text_out) {
    struct stat old;
    bool had_file = ::lstat(file.c_str(), &old) == 0;
    if (had_file && !S_ISREG(old.st_mode)) {
        error = file.string() + " is " + kind_of(old.st_mode) + ", not a regular file; it is left alone";
        return false;
    }
    mode_t mode = had_file ? (old.st_mode & 07777) : 0644;
    fs::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    std::string base = file.filename().string();
    std::string prefix = "." + base + ".";
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        error = "cannot open the folder " + folder.string() + ": " + errno_text();
        return false;
    }
    remove_stale_temps(dir, prefix);

    std::string text = format_sim_state(state);
    bool ok = false;
    // First a file without a name, which vanishes with a program killed while
    // writing it; where the system has none, a named one.
    for (int named = 0; named < 2; ++named) {
        std::string temp;
        int fd =
            named ? make_named_temp(dir, prefix, temp) : open_unnamed(dir, ".", O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (!named) continue;
            error = "cannot make a temporary file in " + folder.string() + ": " + errno_text();
            break;
        }
        if (!named) lock_exclusive(fd);
        bool written = write_all(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
        if (!written) error = "cannot write a temporary file in " + folder.string() + ": " + errno_text();
        if (written && !named && !name_unnamed(fd, dir, temp_names(prefix), temp)) {
            ::close(fd);
            continue;
        }
        if (written && !rename_into_place(dir, temp, base)) {
            written = false;
            error = "cannot replace " + file.string() + ": " + errno_text();
        }
        if (!written && !temp.empty()) ::unlinkat(dir, temp.c_str(), 0);
        ::close(fd);  // after the rename: until then the lock says the file is in use
        ok = written;
        break;
    }
    ::close(dir);
    if (ok && text_out) *text_out = std::move(text);
    return ok;
}

bool read_number(const std::string& s, int low, int high, int& out) {
    if (s.empty() || s.size() > 6) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high) return false;
    out = v;
    return true;
}

const char* const button_names[4] = {"a1", "a2", "b1", "b2"};

bool read_level(const std::string& s, int& level) {
    return read_number(s, lowest_level, highest_level, level);
}

bool read_reading(const std::string& s, u16& reading) {
    int v;
    if (!read_number(s, lowest_reading, highest_reading, v)) return false;
    reading = static_cast<u16>(v);
    return true;
}

int button_number(const std::string& name) {
    for (int b = 0; b < 4; ++b)
        if (name == button_names[b]) return b;
    return -1;
}

bool read_stick(const std::vector<std::string>& w, sim::stick& out) {
    if (w.size() == 1 && w[0] == "none") {
        out.mode = sim::stick_mode::absent;
        return true;
    }
    if (w.size() == 1 && w[0] == "sweep") {
        out.mode = sim::stick_mode::sweep;
        return true;
    }
    int pad;
    if (w.size() == 3 && w[0] == "gamepad" && read_number(w[1], 1, sim::max_pad_number, pad) &&
        (w[2] == "left" || w[2] == "right")) {
        out.mode = sim::stick_mode::gamepad;
        out.pad = static_cast<u8>(pad);
        out.side = w[2] == "left" ? sim::pad_side::left : sim::pad_side::right;
        return true;
    }
    u16 x, y;
    if (w.size() == 2 && read_reading(w[0], x) && read_reading(w[1], y)) {
        out = {sim::stick_mode::fixed, x, y};
        return true;
    }
    return false;
}

state_file_lock::state_file_lock(const fs::path& file) {
    std::error_code ec;
    if (!file.parent_path().empty()) fs::create_directories(file.parent_path(), ec);
    fs::path lock = file;
    lock += ".lock";
    struct stat st;
    if (::lstat(lock.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) return;
    lock_exclusive(fd_);
}

state_file_lock::~state_file_lock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace host
