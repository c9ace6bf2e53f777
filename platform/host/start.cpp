// Start-up of the programs on Linux. The programs take no arguments, but for
// --help and --version (Linux only): any other argument is refused with one
// line and status 2 before anything is done. The host settings come from the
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

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/host/files/dos_files.h"
#include "platform/host/files/folder_access.h"
#include "platform/host/files/message_text.h"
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
    "usage: cardsetup [--help | --version]\n"
    "The setup program of the speed-control card, full screen in this terminal\n"
    "(80x25): the card's status, a joystick test, the speed level and the hot-key\n"
    "pair, saved in C:\\KX_DATA. It reads its messages from the current directory;\n"
    "the installed command starts it in the message folder of KX_MESSAGES (fr, en\n"
    "or a folder; fr when unset).\n"
    "\n"
    "  KX_DRIVE_C   the folder that stands for drive C:\n"
    "               (default ~/.local/share/kx/drive_c)\n"
    "  KX_HARDWARE  sim (the simulated PC, the default; kxsim changes it) or direct\n"
    "               (the machine's own I/O ports: root or CAP_SYS_RAWIO)\n"
    "  KX_SIM_FILE  the simulated PC's state file (default ~/.local/state/kx/sim)\n"
    "\n"
    "Escape goes back, Enter opens, Ctrl+C ends at once. See cardsetup(1).\n";

constexpr char kxvalue_help[] =
    "usage: kxvalue [--help | --version]\n"
    "Sets the speed-control card to the level saved in C:\\KX_DATA by cardsetup, for\n"
    "instance at boot. It shows nothing; without a saved level it does nothing.\n"
    "\n"
    "  KX_DRIVE_C   the folder that stands for drive C:\n"
    "               (default ~/.local/share/kx/drive_c)\n"
    "  KX_HARDWARE  sim (the simulated PC, the default) or direct (the machine's own\n"
    "               I/O ports: root or CAP_SYS_RAWIO)\n"
    "  KX_SIM_FILE  the simulated PC's state file (default ~/.local/state/kx/sim)\n"
    "\n"
    "See kxvalue(1).\n";

// --help and --version answer and end the program (true, with the status);
// any other argument ends it with one line on standard error and status 2.
// Nothing else has been done at that point.
bool answer_arguments(int argc, char** argv, const char* name, const char* help, int& status) {
    if (argc <= 1) return false;
    const std::string first = argv[1];
    status = 0;
    if (argc == 2 && (first == "--help" || first == "-h"))
        std::fputs(help, stdout);
    else if (argc == 2 && first == "--version")
        std::printf("%s %s\n", name, KX_VERSION);
    else {
        const std::string wrong =
            argc == 2 || first == "--help" || first == "--version" ? argv[argc == 2 ? 1 : 2] : first;
        std::string shown;
        for (char c : wrong.substr(0, 40)) shown += c >= ' ' && c < 127 ? c : '?';
        if (wrong.size() > 40) shown += "...";
        std::fprintf(stderr, "%s: unexpected argument \"%s\": it takes none but --help or --version\n", name,
                     shown.c_str());
        status = 2;
    }
    if (std::fflush(stdout) != 0 && status == 0) status = 1;
    return true;
}

void give_back_terminal() { host::terminal_give_back(); }

// Descriptors 0 to 2 stay taken (on /dev/null when they came closed), so
// that nothing the program opens, such as the terminal, becomes its standard
// output by chance.
void keep_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace

namespace host {

// kxvalue shows nothing and needs no terminal.
const program cardsetup_program = {"cardsetup", cardsetup_help, true};
const program kxvalue_program = {"kxvalue", kxvalue_help, false};

int run(int argc, char** argv, const program& which, int (*entry)()) {
    if (int status; answer_arguments(argc, argv, which.name, which.help, status)) return status;
    keep_standard_descriptors();
    host::terminal_guard_signals();

    std::string hardware = env("KX_HARDWARE");
    if (hardware.empty()) hardware = "sim";
    if (hardware != "sim" && hardware != "direct") {
        std::fprintf(stderr, "kx: KX_HARDWARE=%s: unknown value; use sim (the simulated PC) or direct\n",
                     host::shown_text(hardware, 60).c_str());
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
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    if (!host::drop_capabilities()) {
        std::fprintf(stderr, "kx: cannot give up the capabilities that the run does not need: %s\n",
                     std::strerror(errno));
        return 1;
    }
    // A state file path that holds a device, a FIFO, a folder or a link is
    // refused before anything is written, the lock file included.
    if (std::string why; hardware == "sim" && !host::sim_file_usable(host::default_sim_file(), why)) {
        std::fprintf(stderr, "kx: the simulated PC's state file %s; set KX_SIM_FILE to a regular file\n",
                     why.c_str());
        return 1;
    }

    // cardsetup needs a terminal that can show the screen; without one it
    // ends here, before anything runs or is written.
    if (which.shows_screen) {
        const std::string problem = host::tty_check();
        if (!problem.empty()) {
            // It may name TERM's value, which is outside text.
            std::fprintf(stderr, "cardsetup: %s\n", host::shown_text(problem, 300).c_str());
            return 1;
        }
    }
    // A drive C that cannot be created is no reason to stop: its files then
    // cannot be opened, which the programs handle like missing files. A link
    // on its way that a run as root may not follow is.
    fs::path drive_c = drive_c_folder();
    std::error_code ec;
    if (!drive_c.empty()) {
        std::string error;
        bool refused;
        int folder = host::open_folder(drive_c.string(), true, error, &refused);
        if (refused) {
            std::fprintf(stderr, "kx: drive C (KX_DRIVE_C): %s\n", error.c_str());
            return 1;
        }
        if (folder >= 0) ::close(folder);
    }
    host::set_drive_c(drive_c);
    host::set_current_dir(fs::current_path(ec));

    host::sim_backend* sim_pc = nullptr;
    const fs::path state_file = host::default_sim_file();
    if (!backend) {
        auto sim = std::make_unique<host::sim_backend>(state_file, host::make_steady_clock());
        if (!sim->start_error().empty()) {
            std::fprintf(stderr, "kx: %s\n", sim->start_error().c_str());
            return 1;
        }
        // A damaged state file does not stop the program: what cannot be read
        // runs on the defaults, and the next save writes the file whole again.
        for (const std::string& problem : sim->load_problems())
            std::fprintf(stderr, "kx: the simulated PC's state file %s: %s\n",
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
    std::string unsaved;
    if (sim_pc && sim_pc->failed_saves() > 0) {
        unsaved = "kx: the simulated card's register could not be saved in " +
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
    // The texts on standard output (the closing message) must not be lost
    // unnoticed.
    if (std::fflush(stdout) != 0 && host::stdout_error() == 0) {
        std::fprintf(stderr, "kx: standard output: %s\n", std::strerror(errno));
        return status != 0 ? status : 1;
    }
    if (host::stdout_error() != 0) {
        std::fprintf(stderr, "kx: standard output: %s\n", std::strerror(host::stdout_error()));
        return status != 0 ? status : 1;
    }
    return status;
}

}  // namespace host
