// Start-up of the programs on Linux. The programs take -h, --help, --version
// and their own few options (Linux only; "--" ends them): any other argument
// is ignored, named in one line on standard error. The host settings come
// from the environment:
//
//   KX_DRIVE_C   the folder that stands for drive C (created when missing;
//                the machine's own for KX_HARDWARE=direct, else the user's)
//   KX_HARDWARE  sim (the simulated PC, the default) or direct (the machine's
//                own I/O ports)
//   KX_SIM_FILE  the simulated PC's state file
//
// Everything that can fail here fails before the screen is touched, with one
// line on standard error.
#include "platform/host/start.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/host/files/dos_files.h"
#include "platform/host/files/folder_access.h"
#include "platform/host/files/message_text.h"
#include "platform/host/files/standard_descriptors.h"
#include "platform/host/files/standard_streams.h"
#include "platform/host/files/unsaved_files.h"
#include "platform/host/files/xdg.h"
#include "platform/host/ports/port_backend.h"
#include "platform/host/sim/sim_backend.h"
#include "platform/host/sim/sim_state_file.h"
#include "platform/host/standard_output.h"
#include "platform/host/terminal/terminal.h"
#include "platform/platform.h"
#include "setup/settings_format.h"

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The machine's own drive C, for its own card: the card belongs to the
// machine, and the boot unit (kxvalue.service) reads this folder.
constexpr char machine_drive_c[] = "/var/lib/kx/drive_c";

// $KX_DRIVE_C; else, for the machine's own card, its folder; else, for the
// simulated PC, the user's: $XDG_DATA_HOME/kx/drive_c, else
// ~/.local/share/kx/drive_c.
fs::path drive_c_folder(bool machine_card) {
    fs::path folder = env("KX_DRIVE_C");
    if (folder.empty() && machine_card) folder = machine_drive_c;
    if (folder.empty()) {
        fs::path data = host::xdg_base_folder("XDG_DATA_HOME", ".local/share");
        if (data.empty()) return {};
        folder = data / "kx" / "drive_c";
    }
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    return ec ? folder : absolute;
}

#ifndef KX_VERSION
#define KX_VERSION "unknown"
#endif

// Where each kind of run keeps C:\KX_DATA, as both help texts say it.
#define KX_DRIVE_C_HELP                                                                 \
    "  KX_DRIVE_C   the folder that stands for drive C:, created when missing;\n"       \
    "               default for KX_HARDWARE=direct (the machine's card, and the boot\n" \
    "               unit's): /var/lib/kx/drive_c; for the simulated PC: the user's\n"   \
    "               $XDG_DATA_HOME/kx/drive_c, else ~/.local/share/kx/drive_c\n"

constexpr char cardsetup_help[] =
    "usage: cardsetup [--show | --level N | --hotkey K] [-h | --help | --version]\n"
    "The setup program of the speed-control card, full screen in this terminal\n"
    "(80x25): the card's status, a joystick test, the speed level and the hot-key\n"
    "pair, saved in C:\\KX_DATA. It reads its messages from the current directory;\n"
    "the installed command starts it in the message folder of KX_MESSAGES (fr, en\n"
    "or a folder; when unset, en in an English locale, else fr). Other arguments\n"
    "are ignored; -- ends the options.\n"
    "\n"
    "Without the screen (no terminal, hotoff or kxhot), one option at a time:\n"
    "  --show       prints the saved level (level N, or level none), the saved\n"
    "               hot-key pair as the hot-key screen numbers it (hotkey K, or\n"
    "               hotkey none) and the card as the status screen finds it\n"
    "               (card N, or card absent)\n"
    "  --level N    sets the card to level N (1 to 16) and saves it, as Enter on\n"
    "               the speed screen does\n"
    "  --hotkey K   saves hot-key pair K (1 to 9, or 0 for the tenth), as Enter on\n"
    "               the hot-key screen does\n"
    "\n" KX_DRIVE_C_HELP
    "  KX_HARDWARE  sim (the simulated PC, the default; kxsim changes it) or direct\n"
    "               (the machine's own I/O ports: root or CAP_SYS_RAWIO)\n"
    "  KX_SIM_FILE  the simulated PC's state file (default ~/.local/state/kx/sim)\n"
    "\n"
    "Escape goes back, Enter opens, Ctrl+C ends at once. See cardsetup(1).\n";

constexpr char kxvalue_help[] =
    "usage: kxvalue [--verbose] [-h | --help | --version]\n"
    "Sets the speed-control card to the level saved in C:\\KX_DATA by cardsetup, for\n"
    "instance at boot. It shows nothing; without a saved level it does nothing.\n"
    "A settings file that is there but cannot be read is said on standard error\n"
    "(status 1). Other arguments are ignored (so a boot script may run it as\n"
    "kxvalue start); -- ends the options.\n"
    "\n"
    "  --verbose    says in one line what it did\n"
    "\n" KX_DRIVE_C_HELP
    "  KX_HARDWARE  sim (the simulated PC, the default) or direct (the machine's own\n"
    "               I/O ports: root or CAP_SYS_RAWIO)\n"
    "  KX_SIM_FILE  the simulated PC's state file (default ~/.local/state/kx/sim)\n"
    "\n"
    "See kxvalue(1).\n";

// cardsetup's settings from the command line, and kxvalue's line.
constexpr host::option cardsetup_options[] = {
    {"--show", nullptr},
    {"--level", "a level", 1, 16},
    {"--hotkey", "a hot-key pair's number as the hot-key screen shows it", 0, 9},
    {nullptr, nullptr},
};
constexpr host::option kxvalue_options[] = {
    {"--verbose", nullptr},
    {nullptr, nullptr},
};

// Printable and short: an argument may hold anything.
std::string shown_argument(const std::string& argument) { return host::shown_text(argument, 40); }

// What the arguments ask for: an answer (-h, --help or --version, the first
// of them), the program's option, a mistake in its options (one line), and
// the arguments that are ignored. After "--" every argument is one to
// ignore.
struct arguments {
    std::string answer;
    host::chosen_option option;
    std::string mistake;
    std::vector<std::string> ignored;
};

// A whole number from the option's lowest to its highest value, in decimal
// digits only.
bool option_value(const std::string& text, const host::option& o, int& value) {
    if (text.empty() || text.size() > 6) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= o.lowest && value <= o.highest;
}

arguments read_arguments(int argc, char** argv, const host::program& which) {
    arguments a;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options_ended) {
            a.ignored.push_back(argument);
            continue;
        }
        if (argument == "--") {
            options_ended = true;
            continue;
        }
        if (argument == "-h" || argument == "--help" || argument == "--version") {
            if (a.answer.empty()) a.answer = argument;
            continue;
        }
        const host::option* o = which.options;
        std::string value;
        bool has_value = false;
        for (; o && o->name; ++o) {
            const std::string name = o->name;
            if (argument == name) break;
            if (o->value && argument.compare(0, name.size() + 1, name + "=") == 0) {
                value = argument.substr(name.size() + 1);
                has_value = true;
                break;
            }
        }
        if (!o || !o->name) {
            a.ignored.push_back(argument);
            continue;
        }
        if (o->value && !has_value && i + 1 < argc) {
            value = argv[++i];
            has_value = true;
        }
        if (!a.mistake.empty()) continue;
        const std::string range = std::string(o->value ? o->value : "") + ", " + std::to_string(o->lowest) +
                                  " to " + std::to_string(o->highest);
        if (a.option.given) {
            a.mistake = std::string(a.option.given->name) + " and " + o->name + ": one option at a time";
        } else if (o->value && !has_value) {
            a.mistake = std::string(o->name) + " needs " + range;
        } else if (o->value && !option_value(value, *o, a.option.value)) {
            a.mistake = std::string(o->name) + " \"" + shown_argument(value) + "\": not " + range;
        }
        a.option.given = o;
    }
    return a;
}

// The arguments that do not count, named in one line on standard error, so
// that a caller that passes one (a boot script's "start") still gets the
// program's job done.
void note_ignored(const host::program& which, const std::vector<std::string>& ignored) {
    if (ignored.empty()) return;
    constexpr std::size_t named = 8;
    std::string names;
    for (std::size_t i = 0; i < ignored.size() && i < named; ++i)
        names += " \"" + shown_argument(ignored[i]) + "\"";
    if (ignored.size() > named) names += " and " + std::to_string(ignored.size() - named) + " more";
    std::string takes = "-h, --help";
    std::vector<std::string> options = {"--version"};
    for (const host::option* o = which.options; o && o->name; ++o) options.push_back(o->name);
    for (std::size_t i = 0; i < options.size(); ++i)
        takes += (i + 1 == options.size() ? " or " : ", ") + options[i];
    std::fprintf(stderr, "%s: argument%s%s ignored (it takes none but %s)\n", which.name,
                 ignored.size() == 1 ? "" : "s", names.c_str(), takes.c_str());
}

// -h or --help and --version answer and end the program (true, with the
// status); so does a mistake in the program's options, with status 2 and
// nothing done.
bool answer_arguments(const arguments& a, const host::program& which, int& status) {
    if (a.answer.empty() && !a.mistake.empty()) {
        std::fprintf(stderr, "%s: %s; nothing was done\n", which.name, a.mistake.c_str());
        status = 2;
        return true;
    }
    note_ignored(which, a.ignored);
    if (a.answer.empty()) return false;
    status = 0;
    if (a.answer == "--version")
        std::printf("%s %s\n", which.name, KX_VERSION);
    else
        std::fputs(which.help, stdout);
    // An answer that cannot be written is a failure, and said so.
    status = host::finish_standard_streams(which.name, 0);
    return true;
}

// After cardsetup has ended with message files missing, one line says where
// they were looked for and where the shipped sets are: beside the program in
// a build folder (messages/), or in share/kx/messages of an installation,
// where the program is libexec/kx/cardsetup.
// The first ten missing files are named, the rest counted.
std::string message_folder_note(const char* name, const std::vector<std::string>& missing) {
    constexpr std::size_t named = 10;
    std::string files;
    for (std::size_t i = 0; i < missing.size() && i < named; ++i)
        files += (i == 0 ? "" : i + 1 == missing.size() ? " and " : ", ") + host::shown_text(missing[i], 40);
    if (missing.size() > named) files += " and " + std::to_string(missing.size() - named) + " more";
    std::string note = std::string(name) + ": " + std::to_string(missing.size()) +
                       (missing.size() == 1 ? " message file was" : " message files were") + " not found (" +
                       files + ") in " + host::shown_text(host::current_dir().string(), 400) +
                       ", the folder it was started in; ";
    std::error_code ec;
    const fs::path here = fs::read_symlink("/proc/self/exe", ec).parent_path();
    fs::path sets;
    for (const fs::path& candidate : {here / "messages", here / ".." / ".." / "share" / "kx" / "messages"}) {
        std::error_code is_ec;
        if (!here.empty() && fs::is_directory(candidate, is_ec)) {
            sets = fs::weakly_canonical(candidate, is_ec);
            break;
        }
    }
    std::vector<std::string> names;
    std::error_code list_ec;
    for (fs::directory_iterator it(sets, list_ec), end; !sets.empty() && !list_ec && it != end;
         it.increment(list_ec)) {
        std::error_code dir_ec;
        if (it->is_directory(dir_ec)) names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        note += "start it in a folder of message files";
    } else {
        note += "the shipped ones are in " + host::shown_text(sets.string(), 400) + " (";
        for (std::size_t i = 0; i < names.size(); ++i)
            note += (i ? ", " : "") + host::shown_text(names[i], 40);
        note += "): start it in one of those";
    }
    return note +
           ", or use the installed cardsetup command, which goes to the set or folder that KX_MESSAGES names";
}

void give_back_terminal() { host::terminal_give_back(); }

}  // namespace

namespace host {

// kxvalue shows nothing and needs no terminal.
const program cardsetup_program = {"cardsetup", cardsetup_help, true, cardsetup_options};
const program kxvalue_program = {"kxvalue", kxvalue_help, false, kxvalue_options};

namespace {
chosen_option chosen_now;
bool drive_c_opened = false;
bool drive_c_missing = false;  // not there, and could not be made
}  // namespace

const chosen_option& chosen() { return chosen_now; }

std::string settings_file_shown() {
    const std::optional<fs::path> found = host::resolve_dos_path(settings_path);
    return host::shown_text((found ? *found : host::drive_c() / "KX_DATA").string());
}

bool settings_there(std::string& why) {
    int error = host::last_open_error();
    if (!drive_c_opened) {
        // Drive C's folder was not opened: the file is there only when the
        // folder is, which its opening told (nothing else is looked up for
        // it here, with rights the opening may not have had).
        if (drive_c_missing) return false;
        why = "drive C cannot be opened";
        return true;
    }
    if (error == ENOENT) return false;
    why = error == ELOOP ? "it is a symbolic link, which is not followed" : std::strerror(error);
    return true;
}

int run(int argc, char** argv, const program& which, int (*entry)()) {
    host::keep_standard_descriptors();
    // A set-user-ID copy would read and write as its owner whatever the
    // user who runs it names: such a run does nothing at all.
    if (host::set_id_run()) {
        std::fprintf(stderr, "%s\n", host::set_id_refusal(which.name).c_str());
        return 1;
    }
    const arguments given = read_arguments(argc, argv, which);
    if (int status; answer_arguments(given, which, status)) return status;
    chosen_now = given.option;
    // A program's option runs it without the screen.
    const bool screen = which.shows_screen && !given.option.given;
    host::terminal_guard_signals();

    std::string hardware = env("KX_HARDWARE");
    if (hardware.empty()) hardware = "sim";
    if (hardware != "sim" && hardware != "direct") {
        std::fprintf(stderr, "%s: KX_HARDWARE=%s: unknown value; use sim (the simulated PC) or direct\n",
                     which.name, host::shown_text(hardware, 60).c_str());
        return 2;
    }
    // The capabilities of a copy given CAP_SYS_RAWIO serve the port access
    // alone: they go before any file is read (the terminal's description,
    // the messages, drive C, the state file), once the ports are taken. The
    // access itself stays with this program and not with the programs that
    // it runs.
    std::unique_ptr<host::port_backend> backend;
    if (hardware == "direct") {
        std::string error;
        backend = host::make_direct_backend(error);
        if (!backend) {
            std::fprintf(stderr, "%s: %s\n", which.name, error.c_str());
            return 1;
        }
    }
    if (!host::drop_capabilities()) {
        std::fprintf(stderr, "%s: cannot give up the capabilities that the run does not need: %s\n",
                     which.name, std::strerror(errno));
        return 1;
    }
    // A state file path that holds a device, a FIFO, a folder or a link is
    // refused before anything is written, the lock file included.
    if (std::string why; hardware == "sim" && !host::sim_file_usable(host::default_sim_file(), why)) {
        std::fprintf(stderr, "%s: the simulated PC's state file %s\n", which.name, why.c_str());
        return 1;
    }

    // cardsetup needs a terminal that can show the screen; without one it
    // ends here, before anything runs or is written.
    if (screen) {
        const std::string problem = host::tty_check();
        if (!problem.empty()) {
            // It may name TERM's value, which is outside text.
            std::fprintf(stderr, "%s: %s\n", which.name, host::shown_text(problem, 300).c_str());
            return 1;
        }
    }
    // A drive C that cannot be created is no reason to stop: its files then
    // cannot be opened, which the programs handle like missing files. A link
    // on its way that a run as root may not follow is.
    // A folder where a run as root cannot act as its owner is refused as
    // well: nothing is done there.
    // One that cannot be made or opened is said in one line: at once
    // without the screen, else once the terminal is given back.
    fs::path drive_c = drive_c_folder(hardware == "direct");
    int drive_c_fd = -1;
    std::string drive_c_problem;
    drive_c_missing = drive_c.empty();  // no home folder to keep it in
    if (drive_c_missing)
        drive_c_problem = std::string(which.name) +
                          ": drive C: no folder for it (KX_DRIVE_C is not set, and there is no home folder); "
                          "nothing can be read or saved there";
    if (!drive_c.empty()) {
        std::string error;
        bool refused;
        drive_c_fd = host::open_folder(drive_c.string(), true, error, &refused);
        if (drive_c_fd >= 0 && !host::can_act_in(drive_c_fd)) {
            error = host::shown_text(drive_c.string()) + ": " + host::acting_problem();
            refused = true;
        }
        if (refused) {
            std::fprintf(stderr, "%s: drive C (KX_DRIVE_C): %s\n", which.name, error.c_str());
            return 1;
        }
        // A folder on the way that is not there is made; one that could not
        // be is the only failure that says so.
        drive_c_missing = drive_c_fd < 0 && error.starts_with("cannot make the folder ");
        if (drive_c_fd < 0) {
            drive_c_problem = std::string(which.name) + ": drive C, " + host::shown_text(drive_c.string()) +
                              ": " + error + "; nothing can be read or saved there";
            if (hardware == "direct" && env("KX_DRIVE_C").empty())
                drive_c_problem += " (a run as root makes the machine's folder; KX_DRIVE_C names another)";
            if (!screen) {
                std::fprintf(stderr, "%s\n", drive_c_problem.c_str());
                drive_c_problem.clear();
            }
        }
    }
    drive_c_opened = drive_c_fd >= 0;
    host::set_drive_c(drive_c, drive_c_fd);
    // cardsetup's message files are in the current directory, or in the
    // folder that the installed command names, which it goes to under the
    // same rule. One that cannot be reached is no reason to stop: its files
    // are reported missing.
    int here_fd = -1;
    if (screen) {
        std::string error;
        bool refused;
        here_fd = host::open_message_folder(error, refused);
        if (here_fd >= 0 && !host::can_act_in(here_fd)) {
            error = host::acting_problem();
            refused = true;
        }
        if (refused || (here_fd < 0 && std::getenv("KX_MESSAGE_FOLDER"))) {
            std::fprintf(stderr, "%s: the message folder: %s\n", which.name, error.c_str());
            if (here_fd >= 0) ::close(here_fd);
            return 1;
        }
    }
    std::error_code ec;
    host::set_current_dir(fs::current_path(ec), here_fd);

    host::sim_backend* sim_pc = nullptr;
    const fs::path state_file = host::default_sim_file();
    if (!backend) {
        auto sim = std::make_unique<host::sim_backend>(state_file, host::make_steady_clock());
        if (!sim->start_error().empty()) {
            std::fprintf(stderr, "%s: %s\n", which.name, sim->start_error().c_str());
            return 1;
        }
        // A damaged state file does not stop the program: what cannot be read
        // runs on the defaults, and the next save writes the file whole again.
        for (const std::string& problem : sim->load_problems())
            std::fprintf(stderr, "%s: the simulated PC's state file %s: %s\n", which.name,
                         host::shown_text(state_file.string()).c_str(), problem.c_str());
        sim_pc = sim.get();
        backend = std::move(sim);
    }
    host::use_port_backend(std::move(backend));

    // A standard output that goes nowhere (a closed pipe) loses the texts
    // written to it, and ends nothing.
    std::signal(SIGPIPE, SIG_IGN);

    std::atexit(give_back_terminal);
    int status = entry();
    host::close_all_files();
    host::settle_ports();  // a card write still held is saved, or its failure known
    std::string unsaved;
    if (sim_pc && sim_pc->failed_saves() > 0) {
        unsaved = std::string(which.name) + ": the simulated card's register could not be saved in " +
                  host::shown_text(state_file.string()) + ": " + sim_pc->save_error();
        if (sim_pc->failed_saves() > 1) unsaved += " (" + std::to_string(sim_pc->failed_saves()) + " writes)";
    }
    host::use_port_backend(nullptr);
    host::terminal_give_back();
    if (!drive_c_problem.empty()) std::fprintf(stderr, "%s\n", drive_c_problem.c_str());
    // Told once the terminal is back; kxvalue, which has nothing else to do,
    // fails on it.
    if (!unsaved.empty()) {
        std::fprintf(stderr, "%s\n", unsaved.c_str());
        if (!screen && status == 0) status = 1;
    }
    // A failed save of C:\KX_DATA, silent on the screens as on DOS; the
    // program ended normally all the same.
    // Without the screen, a save asked for on the command line has failed.
    for (const std::string& line : host::take_unsaved_lines()) {
        std::fprintf(stderr, "%s: %s\n", which.name, line.c_str());
        if (!screen && status == 0) status = 1;
    }
    // Only cardsetup opens files of the current directory, its message files.
    if (const std::vector<std::string>& missing = host::current_dir_misses(); !missing.empty()) {
        // The last missing-file report leaves its line open.
        if (::isatty(STDOUT_FILENO) && host::stdout_ends_mid_line()) {
            host::stdout_want_line_start(false);
            platform::stdout_write("\n");
        }
        std::fprintf(stderr, "%s\n", message_folder_note(which.name, missing).c_str());
    }
    // The texts on standard output (the closing message) and the lines on
    // standard error must not be lost unnoticed.
    return host::finish_standard_streams(which.name, status, host::stdout_error());
}

}  // namespace host
