// The command interpreter and standard output on Linux.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/host/ports/port_backend.h"
#include "platform/host/standard_output.h"
#include "platform/host/terminal/glyph_set.h"
#include "platform/platform.h"

extern char** environ;

namespace {
int first_stdout_error = 0;
// The line on the terminal was left open: by the program's last text, or
// perhaps by an outside program.
bool stdout_mid_line = false;
bool line_start_wanted = false;
// What standard output took that the terminal has not shown, when standard
// output is not the terminal; whether the terminal's copy left a line open.
std::string unseen;
bool unseen_mid_line = false;
}  // namespace

namespace host {
int stdout_error() { return first_stdout_error; }

void stdout_want_line_start(bool wanted) { line_start_wanted = wanted; }
bool stdout_ends_mid_line() { return stdout_mid_line; }

std::string stdout_take_unseen() {
    std::string text;
    text.swap(unseen);
    return text;
}
}  // namespace host

namespace platform {

// Runs "/bin/sh -c NAME" in the root folder, so NAME is looked up on PATH as
// a shell would, and waits for it. The program shares the terminal and the standard streams; its
// status is not looked at, and a program that cannot be started is no error.
void run_command(const char* name) {
    if (!name) return;
    std::fflush(stdout);
    // The program may read the simulated PC's state file: a card write still
    // held is saved first.
    host::settle_ports();
    char sh[] = "sh";
    char dash_c[] = "-c";
    std::string command = name;
    char* argv[] = {sh, dash_c, command.data(), nullptr};
    pid_t pid = fork();
    if (pid == 0) {
        // The program starts with the signals as a shell would give them,
        // whatever this program ignores or blocks for itself (a broken pipe,
        // the keys of the terminal), and without the machine's I/O ports.
        struct sigaction defaults {};
        sigemptyset(&defaults.sa_mask);
        defaults.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU})
            sigaction(sig, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        host::give_up_port_access();
        // From the root folder: the current directory is the message folder,
        // which may be another user's (a run as root acts as its owner there
        // only for its own files).
        if (::chdir("/") != 0) _exit(127);
        execve("/bin/sh", argv, environ);
        _exit(127);
    }
    if (pid > 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        stdout_mid_line = true;
    }
}

// Code page 437 on the way out, the locale's character set in the stream,
// flushed at once so that it stays in order with the outside programs' output. A write that fails (a
// full disk, a closed pipe) is remembered, for the program's end to report.
void stdout_write(const char* text) {
    if (!text) return;
    static const std::string codeset = host::locale_codeset();
    std::string utf8 = host::cp437_text_for_locale(text, codeset);
    if (utf8.empty()) return;
    const bool to_terminal = ::isatty(STDOUT_FILENO);
    if (!to_terminal) {
        if (unseen_mid_line) unseen += "\r\n";
        for (char c : utf8) unseen += c == '\n' ? "\r\n" : std::string(1, c);
        unseen_mid_line = utf8.back() != '\n';
    }
    const bool new_line = line_start_wanted && stdout_mid_line && to_terminal;
    line_start_wanted = false;
    stdout_mid_line = utf8.back() != '\n';
    errno = 0;
    const bool written = (!new_line || std::fputc('\n', stdout) != EOF) &&
                         std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size();
    const bool flushed = std::fflush(stdout) == 0;
    if ((!written || !flushed) && first_stdout_error == 0) first_stdout_error = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
}

}  // namespace platform
