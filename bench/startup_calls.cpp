// The system calls and CPU time of cardsetup's start, from exec to its end
// after two Escapes (the status screen, then the main menu), against
// kx_ncurses_peer drawing the same two screens plus sh -c hotoff run alone
// (which cardsetup runs first), in a pseudo-terminal of 80 by 25 cells:
//
//   kx_startup_calls BUILD_DIR calls      each under strace -f -c (strace on PATH)
//   kx_startup_calls BUILD_DIR cpu [RUNS] user + system time of each process
//                                         tree, the median of RUNS (21)
//
// The files exist, as on every start but the first; the messages are the
// build's English set, hotoff the stand-in of tools/bin.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/screen_grid.h"

namespace fs = std::filesystem;

namespace {

std::string build_dir, work;

void exec_with_path(const std::vector<std::string>& argv) {
    const std::string path = std::string(KX_SOURCE_DIR "/tools/bin:") + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// Reads until nothing has come for quiet_ms (or the program ended).
std::string read_until_quiet(int fd, int quiet_ms) {
    std::string out;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0) break;
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

// The first screen, Escape, the second screen, Escape, the end: the two
// screens as they showed.
std::vector<bench::grid> session(const std::vector<std::string>& argv) {
    winsize size{};
    size.ws_row = bench::grid_rows;
    size.ws_col = bench::grid_cols;
    int fd = -1;
    const pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
    if (pid < 0) {
        std::perror("forkpty");
        std::exit(1);
    }
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("TMUX");
        unsetenv("STY");
        setenv("LANG", "C.UTF-8", 1);
        setenv("ESCDELAY", "25", 1);
        setenv("KX_DRIVE_C", (work + "/c").c_str(), 1);
        setenv("KX_SIM_FILE", (work + "/sim").c_str(), 1);
        if (chdir((build_dir + "/messages/en").c_str()) != 0) _exit(126);
        exec_with_path(argv);
    }
    bench::screen_emulator terminal;
    std::vector<bench::grid> screens;
    terminal.feed(read_until_quiet(fd, 400));
    screens.push_back(terminal.screen());
    for (int key = 0; key < 2; ++key) {
        if (write(fd, "\033", 1) != 1) std::perror("write");
        terminal.feed(read_until_quiet(fd, 300));
        if (key == 0) screens.push_back(terminal.screen());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    return screens;
}

void run_alone(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid == 0) exec_with_path(argv);
    int status = 0;
    waitpid(pid, &status, 0);
}

// User + system time of what ran meanwhile, in milliseconds.
template <typename F>
double cpu_ms(F run) {
    rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    run();
    getrusage(RUSAGE_CHILDREN, &after);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(after.ru_utime) - ms(before.ru_utime) + ms(after.ru_stime) - ms(before.ru_stime);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The total of strace -c's summary.
long traced_calls(const std::string& summary) {
    std::ifstream in(summary);
    std::string line, total;
    while (std::getline(in, line))
        if (line.find(" total") != std::string::npos) total = line;
    std::vector<std::string> words;
    std::string w;
    for (std::size_t i = 0; i <= total.size(); ++i) {
        if (i < total.size() && total[i] != ' ') {
            w += total[i];
        } else if (!w.empty()) {
            words.push_back(w);
            w.clear();
        }
    }
    // % time, seconds, usecs/call, calls [, errors], total
    return words.size() >= 5 ? std::atol(words[3].c_str()) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[2] : "";
    if (mode != "calls" && mode != "cpu") {
        std::fputs("usage: kx_startup_calls BUILD_DIR calls | cpu [RUNS]\n", stderr);
        return 2;
    }
    build_dir = fs::absolute(argv[1]).string();
    char folder[] = "/tmp/kx-startup-calls-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    work = folder;
    fs::create_directories(work + "/c");
    session({build_dir + "/cardsetup"});  // the files made
    bench::write_grids(work + "/screens", session({build_dir + "/cardsetup"}));
    const std::vector<std::string> program = {build_dir + "/cardsetup"},
                                   peer = {build_dir + "/kx_ncurses_peer", work + "/screens"},
                                   hotoff = {"/bin/sh", "-c", "hotoff"};
    if (mode == "calls") {
        auto traced = [](const std::string& out, std::vector<std::string> argv) {
            argv.insert(argv.begin(), {"strace", "-f", "-c", "-o", work + "/" + out});
            return argv;
        };
        session(traced("program", program));
        session(traced("peer", peer));
        run_alone(traced("hotoff", hotoff));
        const long p = traced_calls(work + "/program"), n = traced_calls(work + "/peer"),
                   h = traced_calls(work + "/hotoff");
        std::printf(
            "system calls (strace -f -c), exec to the end after two Escapes:\n"
            "  cardsetup %ld, kx_ncurses_peer %ld + sh -c hotoff %ld = %ld: %.2fx\n",
            p, n, h, n + h, double(p) / double(n + h));
    } else {
        const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;
        std::vector<double> p, n, h;
        for (int i = 0; i < runs; ++i) {
            p.push_back(cpu_ms([&] { session(program); }));
            n.push_back(cpu_ms([&] { session(peer); }));
            h.push_back(cpu_ms([&] { run_alone(hotoff); }));
        }
        std::printf(
            "CPU time (user + system, median of %d), exec to the end after two Escapes:\n"
            "  cardsetup %.2f ms, kx_ncurses_peer %.2f ms + sh -c hotoff %.2f ms = %.2f ms: %.2fx\n",
            runs, median(p), median(n), median(h), median(n) + median(h),
            median(p) / (median(n) + median(h)));
    }
    fs::remove_all(work);
    return 0;
}
