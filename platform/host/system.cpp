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
#include "platform/host/terminal/cp437.h"
#include "platform/platform.h"

extern char** environ;

namespace {
int first_stdout_error = 0;
}

namespace host {
int stdout_error() { return first_stdout_error; }
}  // namespace host

namespace platform {

// Runs "/bin/sh -c NAME", so NAME is looked up on PATH as a shell would, and
// waits for it. The program shares the terminal and the standard streams; its
// status is not looked at, and a program that cannot be started is no error.
void run_command(const char* name) {
    if (!name) return;
    std::fflush(stdout);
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
        execve("/bin/sh", argv, environ);
        _exit(127);
    }
    if (pid > 0) {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

// Code page 437 on the way out, UTF-8 in the stream, flushed at once so that
// it stays in order with the outside programs' output. A write that fails (a
// full disk, a closed pipe) is remembered, for the program's end to report.
void stdout_write(const char* text) {
    if (!text) return;
    std::string utf8 = host::cp437_text_to_utf8(text);
    errno = 0;
    const bool written = std::fwrite(utf8.data(), 1, utf8.size(), stdout) == utf8.size();
    const bool flushed = std::fflush(stdout) == 0;
    if ((!written || !flushed) && first_stdout_error == 0) first_stdout_error = errno != 0 ? errno : EIO;
    std::clearerr(stdout);
}

}  // namespace platform
