// The system calls and CPU time of cardsetup's start, from exec to its end
// after two Escapes (the status screen, then the main menu), against
// kx_ncurses_peer drawing the same two screens plus sh -c hotoff run alone
// (which cardsetup runs first), in a pseudo-terminal of 80 by 25 cells:
//
//   kx_startup_calls BUILD_DIR calls      each under strace -f -c (strace on PATH)
//   kx_startup_calls BUILD_DIR cpu [RUNS] user + system time of each process
//                                         tree, the median of RUNS (21)
//   kx_startup_calls BUILD_DIR tmux [PAIRS]
//                                         the same in a window of 80 by 25
//                                         cells of a tmux server of its own,
//                                         as a user starts it, against the
//                                         peer running sh -c hotoff first:
//                                         PAIRS (11) taken in turns, the
//                                         CPU of each process and its
//                                         children from exec to exit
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
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/screen_grid.h"

namespace fs = std::filesystem;

namespace {

std::string build_dir, work, self;

void exec_with_path(const std::vector<std::string>& argv) {
    const std::string path = std::string(KX_SOURCE_DIR "/tools/bin:") + getenv("PATH");
    setenv("PATH", path.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The environment of the programs under test, in the pseudo-terminal of
// session() or in a tmux window.
void set_test_environment() {
    unsetenv("STY");
    setenv("LANG", "C.UTF-8", 1);
    setenv("ESCDELAY", "25", 1);
    setenv("KX_DRIVE_C", (work + "/c").c_str(), 1);
    setenv("KX_SIM_FILE", (work + "/sim").c_str(), 1);
}

// Feeds the terminal until nothing has come for quiet_ms (or the program
// ended); it answers what the program asks of it (its cursor's place).
void read_until_quiet(int fd, int quiet_ms, bench::screen_emulator& terminal) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0) break;
        char buffer[65536];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        bench::feed_answering(terminal, fd, std::string(buffer, static_cast<std::size_t>(n)));
    }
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
        set_test_environment();
        if (chdir((build_dir + "/messages/en").c_str()) != 0) _exit(126);
        exec_with_path(argv);
    }
    bench::screen_emulator terminal;
    std::vector<bench::grid> screens;
    read_until_quiet(fd, 400, terminal);
    screens.push_back(terminal.screen());
    for (int key = 0; key < 2; ++key) {
        if (write(fd, "\033", 1) != 1) std::perror("write");
        read_until_quiet(fd, 300, terminal);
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

// ---- In tmux ------------------------------------------------------------------

// Runs argv (with the tools of tools/bin on PATH) and waits for it; its
// output, or nothing when it could not run.
std::string output_of(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        exec_with_path(argv);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

// The tmux server of this run, by the name of its socket.
std::string tmux_socket;

std::string tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-L", tmux_socket});
    return output_of(args);
}

// What the tmux window shows once it has stayed the same for a while (at
// most about five seconds): the program has drawn its screen and waits.
std::string settled_pane(const std::string& pane, const std::string& before) {
    std::string last;
    int same = 0;
    for (int i = 0; i < 500 && same < 4; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string now = tmux({"capture-pane", "-p", "-t", pane});
        same =
            now == last && now != before && now.find_first_not_of(" \n") != std::string::npos ? same + 1 : 0;
        last = now;
    }
    return last;
}

// The CPU of one start in a tmux window, in milliseconds: the program is
// started by this benchmark again as `--measure FILE ARGV...`, which runs
// it, waits for it and writes the CPU of it and its children to FILE.
double cpu_in_tmux(const std::vector<std::string>& argv, int run) {
    const std::string file = work + "/cpu-" + std::to_string(run);
    std::string command = "exec '" + self + "' --measure '" + build_dir + "' '" + work + "' '" + file + "'";
    for (const std::string& a : argv) command += " '" + a + "'";
    std::string pane = tmux({"new-window", "-d", "-P", "-F", "#{pane_id}", command});
    pane.erase(pane.find_last_not_of('\n') + 1);
    const std::string first = settled_pane(pane, "");
    tmux({"send-keys", "-t", pane, "Escape"});
    const std::string second = settled_pane(pane, first);
    if (std::getenv("KX_BENCH_SHOW"))
        std::printf("-- %s\n%s-- Escape\n%s", argv[0].c_str(), first.c_str(), second.c_str());
    tmux({"send-keys", "-t", pane, "Escape"});
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in(file);
        double ms = -1;
        if (in >> ms) return ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "kx_startup_calls: %s did not end in tmux\n", argv[0].c_str());
    return -1;
}

// Inside the tmux window: runs argv to its end, then writes the user and
// system time of it and its children, in milliseconds, to file.
int measure(const std::string& file, const std::vector<std::string>& argv) {
    set_test_environment();
    if (chdir((build_dir + "/messages/en").c_str()) != 0) return 126;
    const double ms = cpu_ms([&] { run_alone(argv); });
    const std::string partial = file + ".part";
    std::ofstream(partial) << ms << '\n';
    return std::rename(partial.c_str(), file.c_str()) == 0 ? 0 : 1;
}

void startup_in_tmux(int pairs) {
    tmux_socket = "kx-startup-" + std::to_string(getpid());
    tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(bench::grid_cols), "-y",
          std::to_string(bench::grid_rows), "sleep 86400", ";", "set", "-g", "default-terminal",
          "tmux-256color", ";", "set", "-g", "default-size",
          std::to_string(bench::grid_cols) + "x" + std::to_string(bench::grid_rows)});
    const std::string size = tmux({"display-message", "-p", "#{window_width}x#{window_height}"});
    std::string socket_path = tmux({"display-message", "-p", "#{socket_path}"});
    socket_path.erase(socket_path.find_last_not_of('\n') + 1);
    std::vector<double> p, n, ratios;
    const std::vector<std::string> program = {build_dir + "/cardsetup"},
                                   peer = {build_dir + "/kx_ncurses_peer", "--hotoff", work + "/screens"};
    for (int i = 0; i < pairs; ++i) {
        p.push_back(cpu_in_tmux(program, 2 * i));
        n.push_back(cpu_in_tmux(peer, 2 * i + 1));
        ratios.push_back(p.back() / n.back());
    }
    tmux({"kill-server"});
    if (!socket_path.empty()) unlink(socket_path.c_str());  // the server leaves it
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "CPU time (user + system of the process and its children, median of %d pairs in turns),\n"
        "exec to the end after two Escapes, in tmux (%s, TERM=tmux-256color):\n"
        "  cardsetup %.2f ms, kx_ncurses_peer running sh -c hotoff first %.2f ms: %.2fx "
        "(pairs %.2fx to %.2fx)\n",
        pairs, size.substr(0, size.find('\n')).c_str(), median(p), median(n), median(p) / median(n),
        ratios.front(), ratios.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 5 && std::string(argv[1]) == "--measure") {
        build_dir = argv[2];
        work = argv[3];
        return measure(argv[4], std::vector<std::string>(argv + 5, argv + argc));
    }
    const std::string mode = argc > 2 ? argv[2] : "";
    if (mode != "calls" && mode != "cpu" && mode != "tmux") {
        std::fputs("usage: kx_startup_calls BUILD_DIR calls | cpu [RUNS] | tmux [PAIRS]\n", stderr);
        return 2;
    }
    build_dir = fs::absolute(argv[1]).string();
    self = fs::read_symlink("/proc/self/exe").string();
    // The work folder (drive C, the state file) in the build folder, as a
    // user's are in the user's home: in /tmp, which all may write, a run as
    // root would act there without its capabilities, as it does in another
    // user's folder, which a user's own files never cost.
    std::string folder = build_dir + "/kx-startup-calls-XXXXXX";
    if (!mkdtemp(folder.data())) return 1;
    work = folder;
    fs::create_directories(work + "/c");
    session({build_dir + "/cardsetup"});  // the files made
    bench::write_grids(work + "/screens", session({build_dir + "/cardsetup"}));
    const std::vector<std::string> program = {build_dir + "/cardsetup"},
                                   peer = {build_dir + "/kx_ncurses_peer", work + "/screens"},
                                   hotoff = {"/bin/sh", "-c", "hotoff"};
    if (mode == "tmux") {
        startup_in_tmux(argc > 3 ? std::max(1, std::atoi(argv[3])) : 11);
    } else if (mode == "calls") {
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
