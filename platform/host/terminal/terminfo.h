// The terminal's capabilities from ncurses' terminfo database.
#pragma once

#include <string>
#include <vector>

#include "platform/host/terminal/glyph_set.h"

namespace host {

// What the encoder and the terminal need to know of a terminal, as terminfo
// describes it, by the capabilities' terminfo names. Every string is a
// capability as stored, its parameters still to be filled in (cup: row, then
// column, both from 0); an empty string is one the terminal lacks. Strings
// without parameters are kept as the terminal is to receive them, with their
// padding already handled.
struct terminal_caps {
    std::string cup;
    std::string setaf;
    std::string setab;
    std::string bold;
    std::string rev;
    std::string smul;
    std::string ech;  // erase characters (count)
    std::string el;   // erase to the end of the line
    std::string sgr0;
    std::string rmam;
    std::string smam;
    std::string ich1;
    std::string smir;
    std::string rmir;
    std::string smcup;
    std::string rmcup;
    std::string civis;
    std::string cnorm;
    std::string smkx;
    std::string rmkx;
    std::string clear;
    std::string rep;    // repeat a character (the character, the count)
    std::string smacs;  // the alternate character set on
    std::string rmacs;  // and off
    std::string enacs;  // makes it usable, once at the start
    std::string acsc;   // its characters: pairs of a VT100 name and the terminal's own
    // How each code-page-437 code is sent; as UTF-8 unless made for the
    // locale and the terminal (make_glyph_set).
    glyph_set glyphs;
    int colours = 0;            // colors
    bool auto_margins = false;  // am
    bool late_wrap = false;     // xenl: a glyph in the last column wraps only when the next one comes
    bool bce = false;           // erasing fills with the current background colour
};

// The capabilities of the terminal that setupterm last loaded.
terminal_caps caps_from_terminfo();
// One string capability of that terminal by its terminfo name, "" when absent.
std::string terminfo_string(const char* name);

// One boolean capability of that terminal by its terminfo name.
bool terminfo_flag(const char* name);

// Loads the terminfo entry of the terminal type (nullptr: $TERM) for the
// terminal on fd; false when there is none.
bool terminfo_load(const char* terminal_type, int fd);

// Forgets the terminal that setupterm last loaded.
void terminfo_unload();

// A parameterised capability made ready once to take its numbers: the
// terminfo parameter language as the terminal library reads it (tiparm),
// compiled to steps for the forms that the common entries use (parameters,
// constants, arithmetic, comparisons, conditions, %d %c and the like); a
// capability with anything else (strings, variables, termcap-style
// parameters, a form not understood) is handed to tiparm whole. Either
// way expand() gives what tiparm gives.
class param_template {
  public:
    param_template() = default;
    explicit param_template(const std::string& cap);
    // Whether it runs its own steps rather than tiparm.
    bool compiled() const { return compiled_; }
    // The capability with the parameters filled in (unused ones 0), padding
    // still as text.
    std::string expand(int p1 = 0, int p2 = 0) const;
    const std::string& source() const { return cap_; }
    // Whether what it gives may hold a delay ("$<5>"): not where the
    // capability has no '$' and is compiled without a character parameter.
    bool may_delay() const { return may_delay_ || !compiled_; }

  private:
    struct step {
        unsigned char op;
        int value;
        int length;
    };
    std::string cap_;
    std::string text_;  // the literal pieces, which steps point into
    std::vector<step> steps_;
    bool may_delay_ = true;
    bool compiled_ = false;
    bool chars_ = false;
};

// A capability with its numeric parameters filled in (as tiparm does), as
// the terminal is to receive it: padding ("$<5>") is handled as the terminal
// library does (tputs), never sent as text. Each capability is compiled once
// (param_template) and kept for the capabilities that follow.
std::string with_params(const std::string& cap, int p1 = 0, int p2 = 0);
// A capability without parameters as the terminal is to receive it.
std::string padded(const std::string& cap);

}  // namespace host
