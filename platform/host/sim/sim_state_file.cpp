/*
 * Turns the simulated PC's state into a few lines of text and back, and keeps that text in a file
 * which programs read, replace and lock. On a load, text goes from read_sim_text to
 * parse_sim_state, which hands each known line's words to read_item; a save runs the other way,
 * from format_sim_state through write_all to a rename. The state file and its lock file are
 * reached through state_folder, which keeps one folder descriptor open and refreshes the shared
 * folder_stat, so the two belong together until its next call. A program that changes the state
 * holds state_file_lock from before its read until after its save.
 */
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

#include "platform/host/files/folder_access.h"
#include "platform/host/files/message_text.h"
#include "platform/host/files/safe_replace.h"
#include "platform/host/files/xdg.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// A longer file is not a state file; the rest of it is not read.
constexpr std::size_t max_file_bytes = 64 * 1024;

// Splits at any run of white space. A carriage return counts as white space too, so a file with
// CRLF line ends gives the same words as one without. A blank line gives an empty list, which
// parse_sim_state tests before it looks at the first word.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

// 0x followed by one to four hexadecimal digits (either case; written in lower case).
bool read_hex_word(const std::string& s, u16& out) {
    // The length bound also keeps the value in range: at most four digits follow the prefix, so v
    // never passes 0xffff and the cast to u16 below loses nothing. "0x" alone is too short and
    // "0x12345" too long.
    if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) return false;
    unsigned v = 0;
    for (std::size_t i = 2; i < s.size(); ++i) {
        char c = s[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return false;
        // For "0x1f", v goes from 0 to 1 and then to 1 * 16 + 15 = 31.
        v = v * 16 + static_cast<unsigned>(d);
    }
    out = static_cast<u16>(v);
    return true;
}

// Gives the words that read_stick takes back, such as "gamepad 1 left" or "40 40", so a new mode
// needs a form in both functions. The fixed mode leaves the switch and is written as its two
// readings.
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
// Indexed by the enum above, so both must keep the same order: parse_sim_state uses the position
// of a matching name as the item number that it passes to read_item.
const char* const item_names[item_count] = {"card",       "level",      "last_write",
                                            "joystick_a", "joystick_b", "buttons"};

// Reads one item's words into state; false when they do not make sense. On
// false, state is left as it was.
bool read_item(int which, const std::vector<std::string>& w, sim::pc_state& state) {
    // Word 0 is the item's name, already matched by the caller, so a single value makes w.size()
    // equal to 2. Extra words make the line unreadable rather than being dropped.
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
                // "none" clears the value along with the flag, so that nothing of an earlier write
                // stays behind in the state.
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
            // Passes on the words after the item's name, since read_stick also serves callers that
            // have no such name. It leaves the stick alone when it fails, which keeps this
            // function's own promise.
            return read_stick({w.begin() + 1, w.end()}, state.a);
        case joystick_b_item:
            return read_stick({w.begin() + 1, w.end()}, state.b);
        case buttons_item: {
            // The buttons are gathered here and copied to state only once the whole line has
            // proved good. Writing them straight into state would leave a half-applied line behind
            // when a later word is bad.
            bool down[4] = {false, false, false, false};
            bool seen[4] = {false, false, false, false};
            for (std::size_t i = 1; i < w.size(); ++i) {
                bool ok = false;
                for (int b = 0; b < 4 && !ok; ++b) {
                    std::string name = std::string(button_names[b]) + "=";
                    // A button already seen is passed over, so the second word of "a1=up a1=down"
                    // matches nothing and the line is refused. The words may come in any order.
                    if (w[i].rfind(name, 0) != 0 || seen[b]) continue;
                    std::string v = w[i].substr(name.size());
                    if (v != "up" && v != "down") continue;
                    down[b] = v == "down";
                    seen[b] = ok = true;
                }
                if (!ok) return false;
            }
            // All four buttons must be named: "buttons a1=down" alone is refused and changes none
            // of them.
            for (int b = 0; b < 4; ++b)
                if (!seen[b]) return false;
            for (int b = 0; b < 4; ++b) state.button_down[b] = down[b];
            return true;
        }
    }
    return false;
}

// At most this many lines of a damaged file are told about; the rest are
// counted.
constexpr std::size_t max_line_problems = 5;

// A line as it can be shown in a message: printable, and not too long.
std::string shown(std::string line) {
    // getline leaves the carriage return of a CRLF line in place; it is dropped so that the
    // message shows only what the line says.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return shown_text(line, 60);
}

// Reads errno at the time of the call, so it has to come before any clean-up whose own system
// calls could overwrite the reason.
std::string errno_text() { return std::strerror(errno); }

}  // namespace

fs::path default_sim_file() {
    // A variable that is set but empty counts as not set, and the default place is used.
    if (const char* f = std::getenv("KX_SIM_FILE"); f && *f) return fs::path(f);
    fs::path state = xdg_base_folder("XDG_STATE_HOME", ".local/state");
    if (state.empty()) state = "/.local/state";  // no home folder at all: the root folder stands for it
    return state / "kx" / "sim";
}

// Writes the items in the order of the enum, one line each, in the words that read_item accepts. A
// change to a form here needs the same change there, or a saved file would no longer load whole.
std::string format_sim_state(const sim::pc_state& s) {
    // Room for "0x", four digits and the ending zero, 7 bytes in all; a 16-bit value never needs
    // more digits.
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
    // Starts from base and overwrites one item at a time, so whatever the text does not give, or
    // gives badly, keeps its value from base.
    sim::pc_state state = base;
    int seen_at[item_count] = {};  // the line of each item read, 0 before it is
    std::istringstream in(text);
    std::string line;
    int number = 0, more = 0;
    // The limit counts what the list already holds, so a problem that the caller put there first
    // takes one of the five places. With an empty list and seven bad lines, five are described and
    // the last line says "and 2 more".
    auto report = [&](const std::string& problem) {
        if (problems.size() < max_line_problems)
            problems.push_back(problem);
        else
            ++more;
    };
    while (std::getline(in, line)) {
        ++number;
        std::vector<std::string> w = words_of(line);
        // The test for an empty list must come first, as a blank line has no first word to look
        // at. A comment is a line whose first word starts with #; a # further along is part of the
        // item's words.
        if (w.empty() || w[0][0] == '#') continue;
        std::string where = "line " + std::to_string(number) + ": ";
        int which = -1;
        for (int i = 0; i < item_count; ++i)
            if (w[0] == item_names[i]) which = i;
        if (which < 0) {
            report(where + "unknown item \"" + shown(w[0]) + "\", ignored");
            continue;
        }
        // A line that fails here is not noted in seen_at. If it was the item's only line, the item
        // is therefore reported a second time below as having no readable line; if a good line
        // came before it, that line's value stays.
        if (!read_item(which, w, state)) {
            report(where + "cannot read \"" + shown(line) + "\", ignored");
            continue;
        }
        // The last readable line wins, since read_item has already stored its value. seen_at keeps
        // the first line's number, so a third line for the same item is still compared with the
        // first.
        if (seen_at[which])
            report(where + "\"" + item_names[which] + "\" given again (first on line " +
                   std::to_string(seen_at[which]) + "); this line is used");
        else
            seen_at[which] = number;
    }
    if (more > 0) problems.push_back("and " + std::to_string(more) + " more lines like these");
    // These go straight into the list, past the limit of report, so that every item left without a
    // value from the text is named however damaged the file is.
    for (int i = 0; i < item_count; ++i)
        if (!seen_at[i])
            problems.push_back(std::string("no readable \"") + item_names[i] +
                               "\" line, the default is used");
    return state;
}

namespace {

// The state file's folder and name.
std::string folder_of(const fs::path& file) {
    fs::path folder = file.parent_path();
    return folder.empty() ? "." : folder.string();
}

// The state file's folder, opened once while it stays (a program reads the
// file again and again): the descriptor is this function's, not the caller's.
// folder_stat holds what the last call saw of it (for its owner).
struct stat folder_stat {};
// Returns the folder's descriptor, or -1 with error set, and leaves folder_stat describing that
// folder. Only one folder is remembered: a call for another path closes the descriptor handed out
// before. create, error and refused matter only when the folder has to be opened anew.
int state_folder(const fs::path& file, bool create, std::string& error, bool* refused = nullptr) {
    static std::string cached_path;
    static int cached_fd = -1;
    const std::string path = folder_of(file);
    if (cached_fd >= 0) {
        // A removed folder can still be reached through an open descriptor, but its link count is
        // then 0. Without that test, a program would go on using the removed folder after a new
        // one was made at the same path.
        if (cached_path == path && ::fstat(cached_fd, &folder_stat) == 0 && folder_stat.st_nlink > 0)
            return cached_fd;
        ::close(cached_fd);
        cached_fd = -1;
    }
    cached_fd = open_folder(path, create, error, refused);
    cached_path = path;
    // Callers hand folder_stat to acting_as_owner straight after this call, so a folder that
    // cannot be examined is closed and reported as not opened.
    if (cached_fd >= 0 && ::fstat(cached_fd, &folder_stat) != 0) {
        error = "cannot open the folder " + shown_text(path) + ": " + std::strerror(errno);
        ::close(cached_fd);
        cached_fd = -1;
    }
    return cached_fd;
}

}  // namespace

int open_state_folder(const fs::path& file) {
    std::string error;
    const int dir = state_folder(file, false, error);
    // Duplicates the descriptor, so that the caller may close its own while the remembered one
    // stays open. The copy is closed on exec and so does not pass to child programs.
    return dir < 0 ? -1 : ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
}

bool sim_file_is_own(const fs::path& file) {
    std::string error;
    const int dir = state_folder(file, false, error);
    const uid_t user = ::geteuid();
    struct stat st;
    // The order matters: folder_stat describes this folder only when dir is valid, which is tested
    // first. Links are not followed, so for a link it is the owner of the link itself that counts.
    // A missing file gives false.
    return dir >= 0 && folder_stat.st_uid == user && only_changed_by_user(dir, folder_stat, user) &&
           ::fstatat(dir, file.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == user;
}

bool sim_file_usable(const fs::path& file, std::string& why) {
    const std::string name_a_file = "; KX_SIM_FILE must name a regular file (or one to create)";
    fs::path name = file.filename();
    // A path that ends in a slash has an empty file name, so "/tmp/" is refused here, before
    // anything is opened.
    if (name.empty() || name == "." || name == "..") {
        why = shown_text(file.string()) + " names a folder, not a regular file" + name_a_file;
        return false;
    }
    std::string error;
    bool refused;
    int dir = state_folder(file, false, error, &refused);
    if (dir < 0) {
        // A missing folder is made when the file is, and one that cannot be
        // reached is reported when it is used; a link that a run as root may
        // not follow is refused now.
        if (!refused) return true;
        why = "cannot be reached: " + error;
        return false;
    }
    // Comes before the look at the file, so that a run as root examines it with the folder owner's
    // rights and its message reveals nothing that the owner could not see.
    acting_as_owner as_owner(dir, folder_stat, name.c_str());
    if (!as_owner.held()) {
        why = shown_text(file.string()) + " cannot be used: " + acting_problem();
        return false;
    }
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return true;  // missing: made when used
    if (S_ISREG(st.st_mode)) return true;
    why = shown_text(file.string()) + " is " + file_kind(st.st_mode) + ", not a regular file";
    if (S_ISLNK(st.st_mode)) why += " (links are not followed: name the file itself)";
    why += name_a_file;
    return false;
}

read_outcome read_sim_text(const fs::path& file, std::string& text, std::string& error) {
    text.clear();
    const std::string shown_file = shown_text(file.string());
    int dir = state_folder(file, false, error);
    if (dir < 0) {
        // Relies on errno as state_folder left it, so nothing may come between the two. A missing
        // folder means a missing file, which is no error: the text is cleared, and load_sim_state
        // goes on to create both.
        if (errno == ENOENT) {
            error.clear();
            return read_outcome::missing;
        }
        return read_outcome::failed;
    }
    acting_as_owner as_owner(dir, folder_stat, file.filename().c_str());
    if (!as_owner.held()) {
        error = "cannot read " + shown_file + ": " + acting_problem();
        return read_outcome::failed;
    }
    // The type is known only once the file is open, so the open itself must do no harm: O_NONBLOCK
    // keeps a named pipe without a writer from hanging the program, and O_NOCTTY keeps a terminal
    // from becoming its controlling one.
    int fd = open_in(dir, file.filename().c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return read_outcome::missing;
        struct stat named;
        // ELOOP points to a link at the path. The name itself is then examined, so that the
        // message can say what is there instead of giving the system's text about too many links.
        if (errno == ELOOP && ::fstatat(dir, file.filename().c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0)
            error = shown_file + " is " + file_kind(named.st_mode) + ", not a regular file";
        else
            error = "cannot read " + shown_file + ": " + errno_text();
        return read_outcome::failed;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        error = shown_file + " is " + file_kind(opened.st_mode) + ", not a regular file";
        return read_outcome::failed;
    }
    // One byte more than is allowed, to tell a full file from one that is too long: 65536 bytes
    // are taken without a word, while a 65537th makes the length test below cut the text and set
    // error.
    text.resize(max_file_bytes + 1);
    std::size_t got = 0;
    // A read may return less than was asked for or be interrupted by a signal, so the loop goes on
    // until the end of the file, a full buffer or a real error. After an error the part already
    // read is thrown away, so that no caller parses half a file.
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read " + shown_file + ": " + errno_text();
            ::close(fd);
            text.clear();
            return read_outcome::failed;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        // As long as the file was when opened: its end, without a read to
        // find it.
        if (opened.st_size > 0 && got == static_cast<std::size_t>(opened.st_size)) break;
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
    // Set to the defaults before anything can fail, so the caller has a usable state on each way
    // out. They are also what is written when the file is missing.
    state = sim::pc_state{};
    std::string text, error;
    switch (read_sim_text(file, text, error)) {
        case read_outcome::missing: {
            error.clear();
            // The folder has to be made here, because save_sim_state opens it without creating it.
            // As a missing file leads to a save, the caller needs the lock for a load too.
            if (state_folder(file, true, error) < 0) {
                problems.push_back("cannot create it: " + error);
                return load_outcome::failed;
            }
            if (save_sim_state(file, state, error, text_out)) return load_outcome::created;
            problems.push_back(error);  // which says it cannot be created, and why
            return load_outcome::failed;
        }
        case read_outcome::failed:
            problems.push_back(error);
            return load_outcome::failed;
        case read_outcome::read:
            break;
    }
    // A successful read can still carry a message, that the text was cut at the limit. It goes in
    // before the line problems, which may come from the cut.
    if (!error.empty()) problems.push_back(error);
    state = parse_sim_state(text, problems);
    // Moved out only after parsing, which still needs the text.
    if (text_out) *text_out = std::move(text);
    return load_outcome::loaded;
}

namespace {

// Repeats until all bytes are taken, since one write may accept only some of them. On false, errno
// holds the reason for the caller's message.
bool write_all(replacement& r, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = replacement_write(r, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno. It is treated as a full disk, which ends
            // the loop and keeps an old, unrelated reason out of the message.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Everything that can be refused is checked before the temporary file is made, and the old file
// stays untouched until finish_replacement. A failure on the way there leaves the earlier state in
// place.
bool save_sim_state(const fs::path& file, const sim::pc_state& state, std::string& error,
                    std::string* text_out) {
    const std::string shown_folder = shown_text(folder_of(file));
    int dir = state_folder(file, false, error);
    if (dir < 0) return false;
    const std::string base = file.filename().string();
    acting_as_owner as_owner(dir, folder_stat, base.c_str());
    if (!as_owner.held()) {
        error = acting_problem();
        return false;
    }
    struct stat old;
    bool had_file = ::fstatat(dir, base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (had_file && !S_ISREG(old.st_mode)) {
        error = std::string("it is ") + file_kind(old.st_mode) + ", not a regular file; it is left alone";
        return false;
    }
    // The old file's permissions, never more than read and write.
    mode_t mode = had_file ? (old.st_mode & 0666) : 0644;
    std::string text = format_sim_state(state);
    replacement next;
    // Made with 0600 and given its real permissions only once its text is complete, so other users
    // cannot open it half written. fchmod also sets the exact mode, which the umask would
    // otherwise narrow.
    if (!begin_replacement(dir, base, 0600, next)) {
        error = "cannot make a temporary file in " + shown_folder + ": " + errno_text();
        return false;
    }
    if (!write_all(next, text) || ::fchmod(next.fd, mode) != 0) {
        // The message is built before the temporary file is dropped, as the calls made for that
        // may change errno.
        error = "cannot write a temporary file in " + shown_folder + ": " + errno_text();
        drop_replacement(next);
        return false;
    }
    if (!finish_replacement(next)) {
        const std::string temp = shown_text(temp_name_of(base));
        error = std::string(had_file ? "cannot replace it: " : "cannot create it: ") +
                (errno == EBUSY          ? "its temporary file " + temp + " stays in use by another program"
                 : errno == ENAMETOOLONG ? "its temporary name " + temp + " is too long for the file system"
                                         : replacement_problem(dir, errno));
        return false;
    }
    if (text_out) *text_out = std::move(text);
    return true;
}

// Takes digits only: signs, spaces and an empty string are refused, while leading zeros pass, so
// "007" is 7. Six digits give at most 999999, so v cannot overflow an int. out is written only on
// success.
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

// The position is the index into button_down, for the file's text and for button_number alike, so
// a change of order would change which button each name moves. The header's extern declaration is
// what lets other sources link to this constant array.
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

// The number of words and the first of them choose the form. "none", "sweep" and "gamepad" set
// only the fields they need, and the others keep their values. As the lowest reading is 1, "0 40"
// matches no form and gives false.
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
        // Reached only when both readings are good, so a bad second one cannot leave the stick
        // with a new x and its old y.
        out = {sim::stick_mode::fixed, x, y};
        return true;
    }
    return false;
}

namespace {

// The process that holds a lock on the file opened as fd, from the kernel's
// list of locks, as "process 123 (kxsim)"; "" when it is not listed.
std::string lock_holder(int fd) {
    // Looks for the file's inode number in /proc/locks. It only serves to name the holder in a
    // message, so whatever goes wrong gives an empty string and the caller writes "another
    // program".
    struct stat st;
    if (::fstat(fd, &st) != 0) return "";
    std::FILE* locks = std::fopen("/proc/locks", "re");
    if (!locks) return "";
    // The list gives a file as major:minor:inode followed by a space. With the colon and the space
    // around it, inode 471 matches neither 4711 nor 9471.
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    char line[256];
    std::string holder;
    while (holder.empty() && std::fgets(line, sizeof line, locks)) {
        if (!std::strstr(line, inode.c_str()) || std::strstr(line, "->")) continue;  // "->": a waiter
        std::istringstream words(line);
        std::string number, kind, advisory, access, pid;
        // In "1: FLOCK ADVISORY WRITE 812 08:01:4711 0 EOF" the fifth word, 812, is the process.
        // An entry whose process is given as -1 fails the digit test below and is passed over.
        words >> number >> kind >> advisory >> access >> pid;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string name;
        // The process may have ended since the list was read, or its name may be unreadable; the
        // message then gives the number alone.
        if (std::FILE* comm = std::fopen(("/proc/" + pid + "/comm").c_str(), "re")) {
            char buf[64] = "";
            if (std::fgets(buf, sizeof buf, comm)) name = buf;
            std::fclose(comm);
            while (!name.empty() && name.back() == '\n') name.pop_back();
        }
        holder = "process " + pid + (name.empty() ? "" : " (" + shown_text(name) + ")");
    }
    std::fclose(locks);
    return holder;
}

}  // namespace

// Makes the lock file if needed, opens it and waits a limited time for the lock. Each way out
// without the lock leaves fd_ at -1 and a reason in error_, so callers test held() before they
// read or save.
state_file_lock::state_file_lock(const fs::path& file) {
    fs::path lock = file;
    // Appended to the file name without a separator: "sim" becomes "sim.lock" in the same folder.
    // The lock cannot be on the state file itself, because each save puts a new file in its place
    // and a lock would stay with the old one.
    lock += ".lock";
    const std::string shown_lock = shown_text(lock.string());
    int dir = state_folder(file, true, error_);
    if (dir < 0) return;
    acting_as_owner as_owner(dir, folder_stat, file.filename().c_str());
    if (!as_owner.held()) {
        error_ = "cannot open the lock file " + shown_lock + ": " + acting_problem();
        return;
    }
    // Only those who may write the state file may hold its lock: a lock
    // file made here can be opened by those who may write the state file,
    // and by its owner always (who may make the state file writable again).
    mode_t mode = 0600;
    struct stat st;
    if (::fstatat(dir, file.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
        mode = 0600 | (st.st_mode & 0222) | ((st.st_mode & 0222) << 1);
    const std::string name = lock.filename().string();
    // Without O_EXCL, a lock file left by an earlier run is simply opened again: its being there
    // means nothing, only the lock on it does.
    fd_ = open_in(dir, name.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
    if (fd_ < 0) {
        struct stat named;
        if (errno == ELOOP && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0)
            error_ = "the lock file " + shown_lock + " is " + file_kind(named.st_mode) + "; remove it";
        else
            error_ = "cannot open the lock file " + shown_lock + ": " + errno_text();
        return;
    }
    struct stat opened;
    if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        error_ = "the lock file " + shown_lock + " is " + file_kind(opened.st_mode) +
                 ", not a regular file; remove it";
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // A lock file that is there already keeps its mode: it may be another
    // name of someone else's file (a hard link), which no chmod may reach.
    if (!lock_within_bound(fd_)) {
        // Asked while fd_ is still open, as the holder is found through this descriptor's inode.
        std::string holder = lock_holder(fd_);
        error_ = "the simulated PC's state file " + shown_text(file.string()) + " stays locked by " +
                 (holder.empty() ? "another program" : holder) + " (lock file " + shown_lock +
                 "); try again when it has ended";
        ::close(fd_);
        fd_ = -1;
    }
}
// The lock file stays in the folder. If it were removed here, a program already waiting on it
// could get its lock while another locked a new file of the same name, and both would believe they
// hold the state.
state_file_lock::~state_file_lock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace host
