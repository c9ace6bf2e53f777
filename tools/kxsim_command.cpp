#include "tools/kxsim_command.h"

#include "platform/host/files/message_text.h"
#include "platform/host/sim/gamepad_source.h"
#include "platform/host/sim/sim_state_file.h"
#include "tools/kxsim_gamepad.h"

namespace kxsim {
namespace {

// kxsim's commands, as the usage line, --help and the mistake that names no
// command show them; apply_command below reads them.
struct command {
    // The first word of the command. Rows that share one must be neighbours, because verb_list
    // drops only adjacent repeats.
    const char* verb;
    const char* usage;     // the command in the usage line
    const char* synopsis;  // the command in --help, as the manual page's synopsis has it
    // With the help column at 33, 46 characters end at column 79.
    const char* help;      // what it does, in lines of at most 46 characters
};
// A row here only makes a command show up in the texts; apply_command compares the words itself,
// so a new command or a changed spelling has to be entered in both places.
constexpr command commands[] = {
    {"show", "show", "kxsim [show]", "print the state, one item a line"},
    {"reset", "reset", "kxsim reset", "card present at level 1, joystick A centred,\nB absent, buttons up"},
    {"card", "card present|absent", "kxsim card present|absent", "plug or pull the card"},
    {"level", "level 1-16", "kxsim level N", "the register as if level N (1 to 16) had been\nwritten"},
    {"joystick", "joystick a|b X Y", "kxsim joystick a|b X Y",
     "a stick at readings X, Y (1 to 133; centred is\nabout 40, the ends about 5 and 80)"},
    {"joystick", "joystick a|b none|sweep", "kxsim joystick a|b none|sweep",
     "unplug a stick, or move it slowly over its\nrange"},
    {"joystick", "joystick a|b gamepad [1-99] [left|right]", "kxsim joystick a|b gamepad [N] [left|right]",
     "the stick follows game controller N's (1 by\ndefault) left (default) or right stick"},
    {"gamepads", "gamepads", "kxsim gamepads", "list the game controllers seen, numbered\nfrom 1"},
    {"button", "button a1|a2|b1|b2 down|up", "kxsim button a1|a2|b1|b2 down|up", "press or release a button"},
};

// "show, reset, ... or button": each verb once, joined by `between` and,
// before the last, by `last`.
std::string verb_list(const char* between = ", ", const char* last = " or ") {
    std::vector<std::string> verbs;
    for (const command& c : commands)
        if (verbs.empty() || verbs.back() != c.verb) verbs.push_back(c.verb);
    std::string list;
    for (std::size_t i = 0; i < verbs.size(); ++i)
        list += (i == 0 ? "" : i + 1 == verbs.size() ? last : between) + verbs[i];
    return list;
}

// The usage that a mistake prints: the commands' names, and where the rest
// is told.
std::string usage_line() {
    return "usage: kxsim [" + verb_list(" | ", " | ") + "] ...\ntry kxsim --help for what each one takes\n";
}

// A word of the command line as a message shows it: printable, not too long.
std::string shown(const std::string& word) { return host::shown_text(word, 40); }

// The first `count` words, as the place of a mistake ("joystick a").
std::string words_before(const std::vector<std::string>& args, std::size_t count) {
    std::string out;
    // Stops at the end of args as well, so count may be larger than the number of words given.
    for (std::size_t i = 0; i < count && i < args.size(); ++i) {
        if (i) out += ' ';
        out += shown(args[i]);
    }
    return out;
}

// "level "17": expected ...": word `at` is wrong, or missing when there is none.
std::string mistake_at(const std::vector<std::string>& args, std::size_t at, const std::string& expected) {
    // For {"card"} and at 1 the result is "card: missing present or absent". With at 0 there are
    // no words before the wrong one, so the message starts with the quoted word and has no leading
    // space.
    std::string where = words_before(args, at);
    if (at >= args.size()) return where + ": missing " + expected;
    return (where.empty() ? "" : where + " ") + "\"" + shown(args[at]) + "\": expected " + expected;
}

// Words after a complete command.
bool nothing_after(const std::vector<std::string>& args, std::size_t count, std::string& mistake) {
    // The message names the first surplus word: {"reset", "now"} with count 1 gives: reset "now":
    // expected nothing more. Callers ask this before they touch the state, so a command with extra
    // words changes nothing.
    if (args.size() <= count) return true;
    mistake = mistake_at(args, count, "nothing more");
    return false;
}

const std::string reading_range =
    std::to_string(host::lowest_reading) + " to " + std::to_string(host::highest_reading);

// Applies the command in args to state; when the arguments are bad, false
// with what is wrong in `mistake`, naming the word and what was expected.
bool apply_command(const std::vector<std::string>& args, sim::pc_state& state, std::string& mistake) {
    // Needs at least one word; run treats an empty command line as show and does not come here
    // with it.
    const std::string& verb = args[0];
    // False means either another command or a malformed gamepad command, so the next test has to
    // pick out the malformed ones before the general joystick branch sees the word gamepad.
    if (apply_gamepad_command(args, state)) return true;
    if (verb == "joystick" && args.size() >= 3 && args[2] == "gamepad") {
        mistake = mistake_at(args, 3, "a controller number from 1 to 99, left or right");
        return false;
    }
    // Neither changes the state. run deals with both words itself when they stand alone, so from
    // there this line is reached only with words too many, and reports them.
    if (verb == "show" || verb == "gamepads") return nothing_after(args, 1, mistake);
    if (verb == "reset") {
        if (!nothing_after(args, 1, mistake)) return false;
        state = sim::pc_state{};
        return true;
    }
    if (verb == "card") {
        if (args.size() < 2 || (args[1] != "present" && args[1] != "absent")) {
            mistake = mistake_at(args, 1, "present or absent");
            return false;
        }
        if (!nothing_after(args, 2, mistake)) return false;
        state.card_present = args[1] == "present";
        return true;
    }
    if (verb == "level") {
        // Left unset until read_level accepts the word; the branch returns before using it
        // otherwise.
        int level;
        if (args.size() < 2 || !host::read_level(args[1], level)) {
            mistake = mistake_at(args, 1,
                                 "a level from " + std::to_string(host::lowest_level) + " to " +
                                     std::to_string(host::highest_level));
            return false;
        }
        if (!nothing_after(args, 2, mistake)) return false;
        state.set_level(level);
        return true;
    }
    if (verb == "joystick") {
        if (args.size() < 2 || (args[1] != "a" && args[1] != "b")) {
            mistake = mistake_at(args, 1, "a or b");
            return false;
        }
        // A reference, so that read_stick below writes straight into the chosen stick of state.
        sim::stick& s = args[1] == "a" ? state.a : state.b;
        if (args.size() >= 3 && (args[2] == "none" || args[2] == "sweep")) {
            if (!nothing_after(args, 3, mistake)) return false;
            return host::read_stick({args[2]}, s);
        }
        // Only a place for the two checks to write to. X and Y are tested one at a time so that
        // the message can name the wrong one: for "joystick a 40 200" it points at 200 as a
        // reading Y. read_stick then parses both words again for the stick itself.
        u16 reading;
        if (args.size() < 3 || !host::read_reading(args[2], reading)) {
            mistake = mistake_at(args, 2, "none, sweep, gamepad or a reading X from " + reading_range);
            return false;
        }
        if (args.size() < 4 || !host::read_reading(args[3], reading)) {
            mistake = mistake_at(args, 3, "a reading Y from " + reading_range);
            return false;
        }
        if (!nothing_after(args, 4, mistake)) return false;
        return host::read_stick({args[2], args[3]}, s);
    }
    if (verb == "button") {
        // A missing word and an unknown button both end up negative, and must be turned away here
        // because b is the index into button_down below.
        const int b = args.size() < 2 ? -1 : host::button_number(args[1]);
        if (b < 0) {
            mistake = mistake_at(args, 1, "a1, a2, b1 or b2");
            return false;
        }
        if (args.size() < 3 || (args[2] != "down" && args[2] != "up")) {
            mistake = mistake_at(args, 2, "down or up");
            return false;
        }
        if (!nothing_after(args, 3, mistake)) return false;
        state.button_down[b] = args[2] == "down";
        return true;
    }
    mistake = mistake_at(args, 0, "a command: " + verb_list());
    return false;
}

}  // namespace

int run(const std::vector<std::string>& args, const std::filesystem::path& file, std::FILE* out,
        std::FILE* err) {
    bool show = args.empty() || (args.size() == 1 && args[0] == "show");
    if (is_gamepads_command(args)) return list_gamepads(out, err);
    sim::pc_state change_check;
    if (std::string mistake; !show && !apply_command(args, change_check, mistake)) {
        std::fprintf(err, "kxsim: %s\n", mistake.c_str());
        std::fputs(usage_line().c_str(), err);
        return 2;
    }
    std::string why;
    if (!host::sim_file_usable(file, why)) {
        std::fprintf(err, "kxsim: %s\n", why.c_str());
        return 1;
    }

    // A running program's card writes wait for this change; a show waits for
    // a change being made, and creates a missing file under the lock too.
    host::state_file_lock lock(file);
    if (!lock.held()) {
        std::fprintf(err, "kxsim: %s\n", lock.error().c_str());
        return 1;
    }
    sim::pc_state state;
    std::vector<std::string> problems;
    host::load_outcome outcome = host::load_sim_state(file, state, problems);
    host::refuse_gamepads_unless_own(host::sim_file_is_own(file));
    // What reset replaces whole is not worth a word: its save tells what
    // goes wrong. A file that cannot be read or made is not changed (what it
    // holds would be lost), and is told once.
    const bool reset = args.size() == 1 && args[0] == "reset";
    for (const std::string& p : problems)
        if (!reset) std::fprintf(err, "kxsim: %s: %s\n", host::shown_text(file.string()).c_str(), p.c_str());
    if (outcome == host::load_outcome::failed && !reset) return 1;

    if (!show) {
        std::string mistake;
        apply_command(args, state, mistake);
        std::string error;
        if (!host::save_sim_state(file, state, error)) {
            std::fprintf(err, "kxsim: %s: %s\n", host::shown_text(file.string()).c_str(), error.c_str());
            return 1;
        }
    }
    std::fputs(show ? describe_state(state).c_str() : host::format_sim_state(state).c_str(), out);
    note_gamepad_stick(args, state, err);
    return 0;
}

void print_help(std::FILE* out) {
    std::fputs("usage: kxsim [COMMAND ...]\n", out);
    std::fputs(
        "Shows and changes the simulated PC that cardsetup and kxvalue use by default\n"
        "(KX_HARDWARE=sim). A change prints the new state.\n\n",
        out);
    constexpr int column = 33;
    for (const command& c : commands) {
        // The text beside the synopsis, or below a long one.
        const int width = std::fprintf(out, "  %s", c.synopsis);
        if (width < column)
            std::fprintf(out, "%*s", column - width, "");
        else
            std::fprintf(out, "\n%*s", column, "");
        for (const char* h = c.help; *h != 0; ++h) {
            std::fputc(*h, out);
            if (*h == '\n') std::fprintf(out, "%*s", column, "");
        }
        std::fputc('\n', out);
    }
    std::fputs(
        "  kxsim --help (or -h), kxsim --version\n\n"
        "The state file is KX_SIM_FILE, else $XDG_STATE_HOME/kx/sim, else\n"
        "~/.local/state/kx/sim. Exit status: 0 done, 1 the state file cannot be used,\n"
        "2 bad arguments. See kxsim(1).\n",
        out);
}

}  // namespace kxsim
