// The terminal's capabilities from ncurses' terminfo database. Only this file
// includes term.h, whose short macros (lines, columns, clear_screen...) would
// clash with ordinary names.
#include "platform/host/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

#include <cctype>

namespace host {
namespace {

std::string* tputs_sink = nullptr;
int put_byte(int byte) {
    tputs_sink->push_back(static_cast<char>(byte));
    return byte;
}

// Padding written as "$<" digits, a point, "*" or "/" and ">": what a
// terminal library without a terminal to pad for leaves out.
std::string without_padding(const std::string& cap) {
    std::string out;
    for (std::size_t i = 0; i < cap.size(); ++i) {
        if (cap.compare(i, 2, "$<") == 0) {
            std::size_t j = i + 2;
            while (j < cap.size() && (std::isdigit(static_cast<unsigned char>(cap[j])) || cap[j] == '.' ||
                                      cap[j] == '*' || cap[j] == '/'))
                ++j;
            if (j < cap.size() && cap[j] == '>' && j > i + 2) {
                i = j;
                continue;
            }
        }
        out += cap[i];
    }
    return out;
}

}  // namespace

std::string padded(const std::string& cap) {
    if (cap.find("$<") == std::string::npos) return cap;
    if (cur_term == nullptr) return without_padding(cap);
    std::string out;
    tputs_sink = &out;
    tputs(cap.c_str(), 1, put_byte);
    tputs_sink = nullptr;
    return out;
}

void terminfo_unload() {
    if (cur_term != nullptr) del_curterm(cur_term);
}

bool terminfo_load(const char* terminal_type, int fd) {
    terminfo_unload();  // one terminal at a time
    int error = 0;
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
    caps.colours = tigetnum("colors");
    if (caps.colours < 0) caps.colours = 0;
    caps.auto_margins = tigetflag("am") > 0;
    caps.late_wrap = tigetflag("xenl") > 0;
    caps.bce = tigetflag("bce") > 0;
    for (std::string* cap : {&caps.bold, &caps.rev, &caps.smul, &caps.el, &caps.sgr0, &caps.rmam, &caps.smam,
                             &caps.ich1, &caps.smir, &caps.rmir, &caps.smcup, &caps.rmcup, &caps.civis,
                             &caps.cnorm, &caps.smkx, &caps.rmkx, &caps.clear})
        *cap = padded(*cap);
    return caps;
}

std::string with_params(const std::string& cap, int p1, int p2) {
    if (cap.empty()) return {};
    const char* expanded = tiparm(cap.c_str(), p1, p2);
    return expanded != nullptr ? padded(expanded) : std::string{};
}

}  // namespace host
