/*
 * Converts the simulated PC's state to and from a line-based text and keeps that text in a file.
 * Loading goes from the file's bytes through parse_sim_state to read_item, which handles one line
 * at a time; saving formats the whole state and swaps it in by rename. A missing file makes
 * loading call saving, so a load can write too. Neither takes the lock itself: a caller that
 * changes the state holds a state_file_lock from before the load until after the save. File stamps
 * let a program tell its own save from a later change.
 */
#include "platform/host/sim_state_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace host {
namespace {

namespace fs = std::filesystem;

// A longer file is not a state file; the rest of it is not read.
constexpr std::size_t max_file_bytes = 64 * 1024;

// The order is the index into pc_state's button_down, for reading and writing alike.
const char* const button_names[4] = {"a1", "a2", "b1", "b2"};

// Splits on any whitespace, so a carriage return at a line's end disappears and a blank line gives
// no words.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// 0x followed by one to four hexadecimal digits (either case; written in lower case).
bool read_hex_word(const std::string& s, u16& out) {
    // Three to six characters means one to four digits, so the value fits 16 bits.
    if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    unsigned v = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return false;
        // For 0x1F, v goes 0, 1, then 1 * 16 + 15 = 31.
        v = v * 16 + static_cast<unsigned>(d);
    }
    out = static_cast<u16>(v);
    return true;
}

// w[0] is the item's name and is not checked here, so "none" is two words and a pair of readings
// is three. For none and sweep only the mode changes; x and y keep their values.
bool read_stick(const std::vector<std::string>& w, sim::stick& out) {
    if (w.size() == 2 && w[1] == "none") {
        out.mode = sim::stick_mode::absent;
        return true;
    }
    if (w.size() == 2 && w[1] == "sweep") {
        out.mode = sim::stick_mode::sweep;
        return true;
    }
    int x, y;
    // Both numbers are read into locals first, so a bad second one leaves out untouched.
    if (w.size() == 3 && read_number(w[1], 0, 4095, x) && read_number(w[2], 0, 4095, y)) {
        out = {sim::stick_mode::fixed, static_cast<u16>(x), static_cast<u16>(y)};
        return true;
    }
    return false;
}

// Gives the words that read_stick accepts after the item's name. The readings are written only for
// a fixed stick, so those of an absent or sweeping one do not survive a save.
std::string stick_text(const sim::stick& s) {
    switch (s.mode) {
        case sim::stick_mode::absent:
            return "none";
        case sim::stick_mode::sweep:
            return "sweep";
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
// Indexed by item, so both lists must keep the same order. A new item also needs a case in
// read_item and a line in format_sim_state, or every parse reports it as unreadable.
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
            if (w.size() != 2 || !read_number(w[1], 1, 16, level)) return false;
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
            return read_stick(w, state.a);
        case joystick_b_item:
            return read_stick(w, state.b);
        case buttons_item: {
            // Collected here and copied to state only once the whole line has proved good, so a
            // bad line changes no button.
            bool down[4] = {false, false, false, false};
            bool seen[4] = {false, false, false, false};
            for (std::size_t i = 1; i < w.size(); ++i) {
                bool ok = false;
                for (int b = 0; b < 4 && !ok; ++b) {
                    std::string name = std::string(button_names[b]) + "=";
                    // A button named twice finds its seen flag set, matches nothing else and fails
                    // the line: "a1=up a1=down" is refused at its second word.
                    if (w[i].rfind(name, 0) != 0 || seen[b]) continue;
                    std::string v = w[i].substr(name.size());
                    if (v != "up" && v != "down") continue;
                    down[b] = v == "down";
                    seen[b] = ok = true;
                }
                if (!ok) return false;
            }
            // All four buttons must be named, though in any order.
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
        // Tested before adding, so a line of exactly 60 characters is shown whole and only a 61st
        // brings the dots.
        if (out.size() == 60) return out + "...";
        out += c >= ' ' && c < 127 ? c : '?';
    }
    return out;
}

std::string errno_text() { return std::strerror(errno); }

}  // namespace

fs::path default_sim_file() {
    if (const char* f = std::getenv("KX_SIM_FILE"); f && *f) return fs::path(f);
    // Only an absolute path counts; a relative or empty value falls through to the home folder.
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x == '/') return fs::path(x) / "kx" / "sim";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        // Without a usable HOME, the user database gives the folder, and the root folder is the
        // last resort.
        const passwd* pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/";
    }
    return fs::path(home) / ".local" / "state" / "kx" / "sim";
}

std::string format_sim_state(const sim::pc_state& s) {
    // "0x" with four digits and the terminating null takes 7 bytes; a 16-bit value needs no more.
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

// Items may come in any order. When one is repeated, the last readable line wins, and an
// unreadable repeat is reported but leaves the earlier value.
sim::pc_state parse_sim_state(const std::string& text, std::vector<std::string>& problems) {
    sim::pc_state state;
    bool seen[item_count] = {};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts blank and # lines too, so the reported number is the one an editor shows.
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
    // A lone "level 20" therefore gives two problems: the line that cannot be read, and the level
    // left at its default.
    for (int i = 0; i < item_count; ++i)
        if (!seen[i])
            problems.push_back(std::string("no readable \"") + item_names[i] +
                               "\" line, the default is used");
    return state;
}

load_outcome load_sim_state(const fs::path& file, sim::pc_state& state, std::vector<std::string>& problems) {
    // Reset first, so that every failure below leaves the defaults, not the caller's old values.
    state = sim::pc_state{};
    std::error_code ec;
    fs::file_status st = fs::status(file, ec);
    if (st.type() == fs::file_type::not_found) {
        // The result is not checked here: if the folder is still missing, save_sim_state fails to
        // make its temporary file and supplies the message.
        if (!file.parent_path().empty()) fs::create_directories(file.parent_path(), ec);
        std::string error;
        if (save_sim_state(file, state, error)) return load_outcome::created;
        problems.push_back("cannot create " + file.string() + ": " + error);
        return load_outcome::failed;
    }
    // Checked before opening, since opening a named pipe for reading can block until a writer
    // appears.
    if (st.type() != fs::file_type::regular) {
        problems.push_back(file.string() + " is not a regular file");
        return load_outcome::failed;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        problems.push_back("cannot read " + file.string() + ": " + errno_text());
        return load_outcome::failed;
    }
    // One byte more than the limit tells a file of exactly 65536 bytes, which is accepted whole,
    // from a longer one, which is cut and reported.
    std::string text(max_file_bytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > max_file_bytes) {
        text.resize(max_file_bytes);
        problems.push_back("the file is longer than " + std::to_string(max_file_bytes) +
                           " bytes, the rest is ignored");
    }
    state = parse_sim_state(text, problems);
    return load_outcome::loaded;
}

namespace {
file_stamp stamp_from(const struct stat& st) {
    file_stamp s;
    s.exists = true;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = static_cast<unsigned long long>(st.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec;
    return s;
}
}  // namespace

bool save_sim_state(const fs::path& file, const sim::pc_state& state, std::string& error,
                    file_stamp* written) {
    fs::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    std::string name = ".";
    name += file.filename().string();
    name += ".XXXXXX";
    // The same folder means the same file system, which rename needs to replace the file in one
    // step.
    std::string temp = (folder / name).string();
    // Fills in the X's within temp itself, so from here on temp is the real name, used by the
    // rename and the unlink.
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot make a temporary file in " + folder.string() + ": " + errno_text();
        return false;
    }
    struct stat old;
    // mkstemp creates the file readable by its owner only. Without carrying the old permissions
    // over, each save would shut out other users who could read the file before.
    mode_t mode = ::stat(file.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    std::string text = format_sim_state(state);
    const char* p = text.data();
    std::size_t left = text.size();
    bool ok = true;
    // write may take only part of the text, so p and left advance by what was accepted; a signal's
    // interruption just repeats the call.
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        if (n > 0) p += n, left -= static_cast<std::size_t>(n);
    }
    if (!ok) error = "cannot write " + temp + ": " + errno_text();
    if (ok) fchmod(fd, mode);
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (ok && fsync(fd) != 0) ok = false, error = "cannot write " + temp + ": " + errno_text();
    struct stat st;
    // Taken from the descriptor before the rename, which keeps inode, size and modification time.
    // A later stamp_of therefore equals it until the file changes; taking it by path afterwards
    // could pick up another program's save.
    if (ok && written && fstat(fd, &st) == 0) *written = stamp_from(st);
    // close comes first in the condition so that it runs after a failure too; the earlier error
    // message is then kept.
    if (::close(fd) != 0 && ok) ok = false, error = "cannot write " + temp + ": " + errno_text();
    if (ok && std::rename(temp.c_str(), file.c_str()) != 0)
        ok = false, error = "cannot replace " + file.string() + ": " + errno_text();
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// A file that cannot be examined gives the default stamp, with exists false, so two such results
// compare equal.
file_stamp stamp_of(const fs::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return file_stamp{};
    return stamp_from(st);
}

bool read_number(const std::string& s, int low, int high, int& out) {
    // Six digits at most, so v stays within 999999 and cannot overflow. Leading zeros count
    // towards the six: "000005" reads as 5.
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

state_file_lock::state_file_lock(const fs::path& file) {
    fs::path lock = file;
    // A separate file, because each save replaces the state file: a lock on the old one would not
    // hold back a program that opens the new one.
    lock += ".lock";
    // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor, which would hold
    // the lock after this object is gone.
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) return;
    // Blocks until the current holder lets go; a signal's interruption starts the wait again.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

state_file_lock::~state_file_lock() {
    // The lock file itself stays in place for the next user.
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace host
