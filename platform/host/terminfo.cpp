// The terminal's capabilities from ncurses' terminfo database. Only this file
// includes term.h, whose short macros (lines, columns, clear_screen...) would
// clash with ordinary names.
#include "platform/host/terminfo.h"

#include <term.h>

namespace host {

// Sets up the terminal that the tigetstr, tigetnum, tigetflag and tiparm calls below work on, so
// it has to succeed before them.
bool terminfo_load(const char* terminal_type, int fd) {
    int error = 0;
    // With an error pointer, setupterm returns a failure; given null it would print a message and
    // exit the program.
    return setupterm(terminal_type, fd, &error) == 0;  // OK
}

std::string terminfo_string(const char* name) {
    const char* value = tigetstr(name);
    // tigetstr gives null for a capability the terminal lacks and -1 for a name that is no string
    // capability; both become an empty string.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return value;
}

terminal_caps caps_from_terminfo() {
    terminal_caps caps;
    caps.cup = terminfo_string("cup");
    caps.setaf = terminfo_string("setaf");
    caps.setab = terminfo_string("setab");
    caps.bold = terminfo_string("bold");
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
    caps.colours = tigetnum("colors");
    // An absent number comes back negative.
    if (caps.colours < 0) caps.colours = 0;
    // tigetflag gives -1 for a name that is no boolean, so a plain truth test would be wrong.
    caps.auto_margins = tigetflag("am") > 0;
    caps.late_wrap = tigetflag("xenl") > 0;
    return caps;
}

std::string with_params(const std::string& cap, int p1, int p2) {
    if (cap.empty()) return {};
    // The result lies in a buffer that ncurses reuses, hence the copy returned.
    const char* expanded = tiparm(cap.c_str(), p1, p2);
    return expanded != nullptr ? expanded : std::string{};
}

}  // namespace host
