// Start-up of the programs on Linux. The programs take no arguments, but for
// -h, --help and --version (Linux only): any other argument is ignored, named
// in one line on standard error. The host settings come from the
// environment:
//
//   KX_DRIVE_C   the folder that stands for drive C (created when missing)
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

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// $KX_DRIVE_C, else $XDG_DATA_HOME/kx/drive_c, else ~/.local/share/kx/drive_c.
fs::path drive_c_folder() {
    fs::path folder = env("KX_DRIVE_C");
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

constexpr char cardsetup_help[] =
    "usage: cardsetup [-h | --help | --version]\n"
    "The setup program of the speed-control card, full screen in this terminal\n"
    "(80x25): the card's status, a joystick test, the speed level and the hot-key\n"
    "pair, saved in C:\\KX_DATA. It reads its messages from the current directory;\n"
    "the installed command starts it in the message folder of KX_MESSAGES (fr, en\n"
    "or a folder; when unset, en in an English locale, else fr). Other arguments\n"
    "are ignored.\n"
    "\n"
    "  KX_DRIVE_C   the folder that stands for drive C:\n"
    "               (default ~/.local/share/kx/drive_c)\n"
    "  KX_HARDWARE  sim (the simulated PC, the default; kxsim changes it) or direct\n"
    "               (the machine's own I/O ports: root or CAP_SYS_RAWIO)\n"
    "  KX_SIM_FILE  the simulated PC's state file (default ~/.local/state/kx/sim)\n"
    "\n"
    "Escape goes back, Enter opens, Ctrl+C ends at once. See cardsetup(1).\n";

constexpr char kxvalue_help[] =
    "usage: kxvalue [-h | --help | --version]\n"
    "Sets the speed-control card to the level saved in C:\\KX_DATA by cardsetup, for\n"
    "instance at boot. It shows nothing; without a saved level it does nothing.\n"
    "Other arguments are ignored (so a boot script may run it as kxvalue start).\n"
    "\n"
    "  KX_DRIVE_C   the folder that stands for drive C:\n"
    "               (default ~/.local/share/kx/drive_c)\n"
    "  KX_HARDWARE  sim (the simulated PC, the default) or direct (the machine's own\n"
    "               I/O ports: root or CAP_SYS_RAWIO)\n"
    "  KX_SIM_FILE  the simulated PC's state file (default ~/.local/state/kx/sim)\n"
    "\n"
    "See kxvalue(1).\n";

// The programs take no arguments. -h or --help and --version answer and end
// the program (true, with the status); the first of them counts. Any other
// argument is ignored, named in one line on standard error, so that a caller
// that passes one (a boot script's "start") still gets the program's job done.
bool answer_arguments(int argc, char** argv, const char* name, const char* help, int& status) {
    std::string answer, ignored;
    int ignored_count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help" || argument == "--version") {
            if (answer.empty()) answer = argument;
            continue;
        }
        // Shown as outside text and short: an argument may hold anything.
        if (++ignored_count > 8) continue;
        ignored += " \"" + host::shown_text(argument, 40) + "\"";
    }
    if (ignored_count > 8) ignored += " and " + std::to_string(ignored_count - 8) + " more";
    if (ignored_count > 0)
        std::fprintf(stderr, "%s: argument%s%s ignored (it takes none but -h, --help or --version)\n", name,
                     ignored_count == 1 ? "" : "s", ignored.c_str());
    if (answer.empty()) return false;
    if (answer == "--version")
        std::printf("%s %s\n", name, KX_VERSION);
    else
        std::fputs(help, stdout);
    // An answer that cannot be written is a failure, and said so.
    status = host::finish_standard_streams(name, 0);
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
const program cardsetup_program = {"cardsetup", cardsetup_help, true};
const program kxvalue_program = {"kxvalue", kxvalue_help, false};

int run(int argc, char** argv, const program& which, int (*entry)()) {
    host::keep_standard_descriptors();
    // A set-user-ID copy would read and write as its owner whatever the
    // user who runs it names: such a run does nothing at all.
    if (host::set_id_run()) {
        std::fprintf(stderr, "%s\n", host::set_id_refusal(which.name).c_str());
        return 1;
    }
    if (int status; answer_arguments(argc, argv, which.name, which.help, status)) return status;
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
    if (which.shows_screen) {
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
    // One that cannot be made is told at the end, with the terminal given
    // back: the run goes on as without a settings file.
    fs::path drive_c = drive_c_folder();
    int drive_c_fd = -1;
    std::string drive_c_note =
        "drive C: no folder for it (KX_DRIVE_C is not set, and there is no home folder)";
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
        drive_c_note = drive_c_fd >= 0 ? ""
                                       : "drive C's folder " + host::shown_text(drive_c.string()) +
                                             " could not be made or opened (" + error + ")";
    }
    if (!drive_c_note.empty()) drive_c_note += "; the run went on as without a settings file";
    host::set_drive_c(drive_c, drive_c_fd);
    // cardsetup's message files are in the current directory, or in the
    // folder that the installed command names, which it goes to under the
    // same rule. One that cannot be reached is no reason to stop: its files
    // are reported missing.
    int here_fd = -1;
    if (which.shows_screen) {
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
    // Told once the terminal is back; kxvalue, which has nothing else to do,
    // fails on it.
    if (!unsaved.empty()) {
        std::fprintf(stderr, "%s\n", unsaved.c_str());
        if (!which.shows_screen && status == 0) status = 1;
    }
    if (!drive_c_note.empty()) std::fprintf(stderr, "%s: %s\n", which.name, drive_c_note.c_str());
    // A failed save of C:\KX_DATA, silent on the screens as on DOS; the
    // program ended normally all the same.
    for (const std::string& line : host::take_unsaved_lines())
        std::fprintf(stderr, "%s: %s\n", which.name, line.c_str());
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
