// The terminal's capabilities from ncurses' terminfo database. Only this file
// includes term.h, whose short macros (lines, columns, clear_screen...) would
// clash with ordinary names.
#include "platform/host/terminal/terminfo.h"

#include <curses.h>
#include <sys/stat.h>
#include <term.h>
#include <termios.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/host/files/folder_access.h"

namespace host {
namespace {

// The system's terminfo folders, where ncurses looks when nothing in the
// environment says otherwise (Debian's list, as infocmp -D shows it).
constexpr const char* system_terminfo_folders[] = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// The system folder whose entry for the terminal type ncurses would read
// first, when that entry is a regular file; nothing when the first one
// found is anything else (a FIFO would hold the program in open), or there
// is none. Both spellings of an entry's folder are looked at: its first
// letter, and that letter's code in hexadecimal.
std::optional<std::string> system_entry_folder(const std::string& type) {
    if (type.empty() || type == "." || type == ".." || type.find('/') != std::string::npos) return {};
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(type[0]));
    for (const char* folder : system_terminfo_folders) {
        for (const std::string& letter : {type.substr(0, 1), std::string(hex)}) {
            struct stat st;
            if (::stat((std::string(folder) + "/" + letter + "/" + type).c_str(), &st) != 0) continue;
            if (!S_ISREG(st.st_mode)) return {};
            return std::string(folder);
        }
    }
    return {};
}

// While one lives, ncurses finds terminal descriptions in one system folder
// and then the system's own list only: the variables that would lead it
// elsewhere (TERMINFO, TERMINFO_DIRS, TERMCAP, and HOME for ~/.terminfo)
// are set aside and put back after.
class system_terminfo_only {
  public:
    explicit system_terminfo_only(const std::string& folder) {
        for (saved& s : saved_) {
            const char* value = std::getenv(s.name);
            s.had = value != nullptr;
            if (s.had) s.value = value;
        }
        std::string list;
        for (const char* f : system_terminfo_folders) list += (list.empty() ? "" : ":") + std::string(f);
        ::setenv("TERMINFO", folder.c_str(), 1);
        ::setenv("TERMINFO_DIRS", list.c_str(), 1);
        ::unsetenv("TERMCAP");
        ::unsetenv("HOME");
    }
    ~system_terminfo_only() {
        for (const saved& s : saved_) {
            if (s.had)
                ::setenv(s.name, s.value.c_str(), 1);
            else
                ::unsetenv(s.name);
        }
    }
    system_terminfo_only(const system_terminfo_only&) = delete;
    system_terminfo_only& operator=(const system_terminfo_only&) = delete;

  private:
    struct saved {
        const char* name;
        bool had = false;
        std::string value;
    };
    saved saved_[4] = {
        {"TERMINFO", false, {}}, {"TERMINFO_DIRS", false, {}}, {"TERMCAP", false, {}}, {"HOME", false, {}}};
};

// The output speed of the terminal loaded, in bits a second (0: unknown).
long terminal_baud = 0;

long baud_of(speed_t speed) {
    static constexpr struct {
        speed_t code;
        long baud;
    } speeds[] = {{B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
                  {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
                  {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
                  {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
                  {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto& s : speeds)
        if (s.code == speed) return s.baud;
    return 0;
}

// A capability's delays ("$<5>", "$<2.5*/>": milliseconds, "*" per line
// affected, "/" mandatory) as pad characters: for each delay that pads,
// one character of nine bits per millisecond at the terminal's speed, as
// ncurses counts them; the others are left out.
std::string with_delays(const std::string& cap, bool normal_delay, long baud, char pad_byte) {
    std::string out;
    for (std::size_t i = 0; i < cap.size(); ++i) {
        if (cap.compare(i, 2, "$<") == 0) {
            std::size_t j = i + 2;
            long tenths = 0;    // of a millisecond
            int decimals = -1;  // digits after the point; -1: no point
            bool mandatory = false, digits = false;
            for (; j < cap.size(); ++j) {
                const char c = cap[j];
                if (std::isdigit(static_cast<unsigned char>(c))) {
                    digits = true;
                    if (decimals < 0)
                        tenths = tenths * 10 + (c - '0') * 10;
                    else if (decimals++ == 0)
                        tenths += c - '0';
                } else if (c == '.' && decimals < 0) {
                    decimals = 0;
                } else if (c == '/') {
                    mandatory = true;
                } else if (c != '*') {
                    break;
                }
            }
            if (j < cap.size() && cap[j] == '>' && digits) {
                if (mandatory || normal_delay)
                    out.append(static_cast<std::size_t>(tenths * baud / 90000), pad_byte);
                i = j;
                continue;
            }
        }
        out += cap[i];
    }
    return out;
}

}  // namespace

// Delays are sent only where ncurses sends them to a terminal it draws on:
// when mandatory, or when the terminal has no XON/XOFF flow control (xon) and
// runs at padding_baud_rate (pb, when it gives one) or faster. So terminals
// with flow control (vt100, the Linux console) get none.
std::string padded(const std::string& cap) {
    if (cap.find("$<") == std::string::npos) return cap;
    if (cur_term == nullptr) return with_delays(cap, false, 0, 0);
    int padding_baud = tigetnum("pb");
    if (padding_baud < 0) padding_baud = -1;  // none given: every speed pads
    const bool normal_delay = tigetflag("xon") <= 0 && padding_baud != 0 && terminal_baud >= padding_baud;
    const std::string pad_string = terminfo_string("pad");
    return with_delays(cap, normal_delay, terminal_baud, pad_string.empty() ? '\0' : pad_string[0]);
}

void terminfo_unload() {
    if (cur_term != nullptr) del_curterm(cur_term);
}

bool terminfo_load(const char* terminal_type, int fd) {
    terminfo_unload();  // one terminal at a time
    int error = 0;
    terminal_baud = 0;
    termios t{};
    if (fd >= 0 && tcgetattr(fd, &t) == 0) terminal_baud = baud_of(cfgetospeed(&t));
    // A privileged run reads the system's descriptions only: the user's
    // (TERMINFO, ~/.terminfo of a HOME in the user's folders) could send
    // root's terminal anything, or hold the start in the open of a FIFO.
    if (privileged_run()) {
        const char* type = terminal_type != nullptr ? terminal_type : std::getenv("TERM");
        const std::optional<std::string> folder = system_entry_folder(type != nullptr ? type : "");
        if (!folder) return false;
        system_terminfo_only only(*folder);
        return setupterm(type, fd, &error) == 0;
    }
    return setupterm(terminal_type, fd, &error) == 0;  // OK
}

std::string terminfo_string(const char* name) {
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

bool terminfo_flag(const char* name) { return tigetflag(name) > 0; }

terminal_caps caps_from_terminfo() {
    terminal_caps caps;
    caps.cup = terminfo_string("cup");
    caps.setaf = terminfo_string("setaf");
    caps.setab = terminfo_string("setab");
    caps.bold = terminfo_string("bold");
    caps.rev = terminfo_string("rev");
    caps.smul = terminfo_string("smul");
    caps.ech = terminfo_string("ech");
    caps.el = terminfo_string("el");
    caps.sgr0 = terminfo_string("sgr0");
    caps.rmam = terminfo_string("rmam");
    caps.smam = terminfo_string("smam");
    caps.ich1 = terminfo_string("ich1");
    caps.smir = terminfo_string("smir");
    caps.rmir = terminfo_string("rmir");
    caps.smcup = terminfo_string("smcup");
    caps.rmcup = terminfo_string("rmcup");
    caps.civis = terminfo_string("civis");
    caps.cnorm = terminfo_string("cnorm");
    caps.smkx = terminfo_string("smkx");
    caps.rmkx = terminfo_string("rmkx");
    caps.clear = terminfo_string("clear");
    caps.rep = terminfo_string("rep");
    caps.smacs = terminfo_string("smacs");
    caps.rmacs = terminfo_string("rmacs");
    caps.enacs = terminfo_string("enacs");
    caps.acsc = terminfo_string("acsc");
    // Inside tmux or screen the terminal is theirs, whatever TERM says: tmux
    // repeats only ASCII characters (a run of box glyphs would show one), and
    // screen repeats nothing. A TERM of their own has no rep; an xterm TERM
    // set inside them would claim one.
    if (std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr) caps.rep.clear();
    caps.colours = tigetnum("colors");
    if (caps.colours < 0) caps.colours = 0;
    caps.auto_margins = tigetflag("am") > 0;
    caps.late_wrap = tigetflag("xenl") > 0;
    caps.bce = tigetflag("bce") > 0;
    for (std::string* cap :
         {&caps.bold, &caps.rev,  &caps.smul,  &caps.el,    &caps.sgr0,  &caps.rmam,  &caps.smam,
          &caps.ich1, &caps.smir, &caps.rmir,  &caps.smcup, &caps.rmcup, &caps.civis, &caps.cnorm,
          &caps.smkx, &caps.rmkx, &caps.clear, &caps.smacs, &caps.rmacs, &caps.enacs})
        *cap = padded(*cap);
    return caps;
}

std::string with_params(const std::string& cap, int p1, int p2) {
    if (cap.empty()) return {};
    const char* expanded = tiparm(cap.c_str(), p1, p2);
    return expanded != nullptr ? padded(expanded) : std::string{};
}

}  // namespace host
