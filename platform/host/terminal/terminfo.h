// The terminal's capabilities from ncurses' terminfo database.
#pragma once

#include <string>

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

// A capability with its numeric parameters filled in (tiparm), as the
// terminal is to receive it: padding ("$<5>") is handled as the terminal
// library does (tputs), never sent as text.
std::string with_params(const std::string& cap, int p1 = 0, int p2 = 0);
// A capability without parameters as the terminal is to receive it.
std::string padded(const std::string& cap);

}  // namespace host
