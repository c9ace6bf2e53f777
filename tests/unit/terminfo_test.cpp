/*
 * Checks host::param_template, which expands parameterised terminfo strings, against the terminal
 * library's own tiparm(). Both tests rest on same_as_library(), which expands one capability by
 * both routes over a grid of parameter pairs and reports the first difference. One test feeds it
 * hand-written forms of the parameter language, the other the capabilities of the terminal types
 * installed on the machine. They also pin down which strings the template must compile itself.
 */
#include "platform/host/terminal/terminfo.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/table_case.h"

namespace {

// What the terminal library itself makes of the capability.
std::string library_expansion(const std::string& cap, int p1, int p2) {
    // The result is copied at once because the library may reuse its buffer on the next call. A
    // null result becomes an empty string, since a std::string cannot be built from null.
    const char* expanded = tiparm(cap.c_str(), p1, p2, 0, 0, 0, 0, 0, 0, 0);
    return expanded != nullptr ? expanded : std::string{};
}

// Parameters from 0 up past the sizes and colour numbers in use, with the
// characters that rep is given.
const int values[] = {0, 1, 2, 7, 8, 9, 10, 15, 16, 24, 32, 45, 79, 80, 88, 99, 100, 255, 256, 1000};
const int seconds[] = {0, 1, 9, 24, 79, 99, 300};

::testing::AssertionResult same_as_library(const std::string& cap) {
    // One template serves all 20 x 7 = 140 pairs, so an expansion must leave nothing behind that
    // alters the next.
    const host::param_template compiled(cap);
    for (int p1 : values)
        for (int p2 : seconds) {
            const std::string ours = compiled.expand(p1, p2), theirs = library_expansion(cap, p1, p2);
            if (ours != theirs)
                return ::testing::AssertionFailure()
                       << ::testing::PrintToString(cap) << " with " << p1 << ", " << p2 << " gives "
                       << ::testing::PrintToString(ours) << ", the library "
                       << ::testing::PrintToString(theirs);
        }
    return ::testing::AssertionSuccess();
}

// The parameter language's forms, each against the library.
TEST(ParamTemplate, EachFormGivesWhatTheLibraryGives) {
    // In the nested condition, 7 gives "37" (below 8), 9 gives "91" (9 - 8 = 1 after the 9), and
    // 16 gives "38;5;16", each between the escape sequence's start and the final m.
    const struct {
        const char* what;
        const char* cap;
        // False marks the forms left to the library. Their output is compared all the same, so a
        // new form may change this flag but not the expansion.
        bool compiled;
    } cases[] = {
        {"cursor address from 1", "\x1b[%i%p1%d;%p2%dH", true},
        {"row and column swapped", "\x1b[%i%p2%d;%p1%dH", true},
        {"nested conditions with else-if",
         "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m", true},
        {"a condition inside a then-part", "%?%p1%{5}%>%t%?%p2%{3}%<%tA%eB%;%eC%;", true},
        {"a character and a count (rep)", "%p1%c\x1b[%p2%{1}%-%db", true},
        {"character offsets", "\x1b=%p1%' '%+%c%p2%' '%+%c", true},
        {"a zero character", "%p2%c.", true},
        {"field widths", "\x1b[%p1%03d;%p2%2dH%p1%x%p2%X%p1%o%p2%02x", true},
        {"arithmetic", "%p1%p2%*%d,%p1%{7}%/%d,%p1%{7}%m%d,%p1%p2%-%d", true},
        {"dividing by zero", "%p1%{0}%/%d%p1%{0}%m%d", true},
        {"bits and logic", "%p1%{6}%&%d%p1%{6}%|%d%p1%{6}%^%d%p1%p2%A%d%p1%p2%O%d%p1%!%d%p1%~%d", true},
        {"comparisons", "%p1%p2%=%d%p1%p2%<%d%p1%p2%>%d", true},
        {"an empty stack gives 0", "%d%c%p1%+%d", true},
        {"a per cent sign", "%%%p1%d%%", true},
        {"variables: the library's", "%p1%Pa%ga%d%ga%d", false},
        {"termcap's parameters: the library's", "\x1b[%i%d;%dH", false},
        {"a flag: the library's", "%p1%:-3d|", false},
        {"a precision: the library's", "%p1%2.1d", false},
    };
    for (const auto& c : cases) {
        TABLE_CASE(cases, c);
        EXPECT_EQ(host::param_template(c.cap).compiled(), c.compiled) << c.what;
        EXPECT_TRUE(same_as_library(c.cap)) << c.what;
    }
}

// The parameterised capabilities of every terminal type installed give what
// the library gives; those of the common terminals are compiled.
TEST(ParamTemplate, EveryInstalledTerminalGivesWhatTheLibraryGives) {
    const char* common[] = {"xterm-256color", "linux", "vt100",        "vt220", "tmux-256color",
                            "screen",         "ansi",  "rxvt-unicode", "putty", "st-256color"};
    // None of these takes more than two parameters, so the two that same_as_library() varies are
    // enough.
    const char* used[] = {"cup", "setaf", "setab", "ech", "rep", "hpa", "vpa", "cuf", "setf", "setb"};
    // A set, because the same type may be found in more than one of the folders.
    std::set<std::string> types;
    for (const char* folder : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        // With an error code, opening a folder that does not exist yields an empty range instead
        // of throwing, so systems that lack one of the three still run the test.
        std::error_code error;
        for (const auto& letter : std::filesystem::directory_iterator(folder, error))
            for (const auto& entry : std::filesystem::directory_iterator(letter.path(), error))
                types.insert(entry.path().filename().string());
    }
    for (const char* type : common) {
        TABLE_CASE(common, type);
        ASSERT_TRUE(types.count(type)) << "no terminfo entry for " << type << " (ncurses-term)";
        ASSERT_TRUE(host::terminfo_load(type, -1)) << type;
        for (const char* name : used) {
            const std::string cap = host::terminfo_string(name);
            // Not every terminal has every capability, so empty strings are passed over.
            if (!cap.empty()) {
                EXPECT_TRUE(host::param_template(cap).compiled()) << type << " " << name;
            }
        }
    }
    for (const std::string& type : types) {
        // An entry that fails to load is skipped here, whereas the common types above must load.
        if (!host::terminfo_load(type.c_str(), -1)) continue;
        for (const char* name : used) {
            const std::string cap = host::terminfo_string(name);
            if (!cap.empty()) {
                EXPECT_TRUE(same_as_library(cap)) << type << " " << name;
            }
        }
    }
    // The loops leave a terminal type loaded; unloading keeps it from carrying over into later
    // tests.
    host::terminfo_unload();
}

}  // namespace
