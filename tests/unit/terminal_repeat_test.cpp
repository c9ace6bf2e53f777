// cardsetup in a pseudo-terminal whose "terminal" is a model of one: a
// terminal that takes an xterm's entry but ignores its repeat sequence must
// get no repeats, and show the same status screen as one that repeats; one
// that repeats gets them; one that never reports its cursor gets none and
// the screen without a long wait; keys typed while the program asks are kept.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "bench/screen_grid.h"
#include "tests/support/table_case.h"

namespace {

namespace fs = std::filesystem;

double now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

struct session {
    std::string before_request;       // what the program sent up to its cursor report request
    std::string after_request;        // and after it
    double first_byte_after_ms = -1;  // from the request to the next byte
    bench::grid screen;
};

// Runs cardsetup with TERM=xterm-256color on the model terminal until it is
// quiet; `typed` is what the terminal sends just before its cursor report.
session run(bench::screen_emulator& terminal, const std::string& typed) {
    const fs::path work = fs::temp_directory_path() / ("repeat_test." + std::to_string(getpid()));
    fs::create_directories(work / "c");
    winsize size{};
    size.ws_row = bench::grid_rows;
    size.ws_col = bench::grid_cols;
    int fd = -1;
    const pid_t pid = forkpty(&fd, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        unsetenv("TMUX");
        unsetenv("STY");
        setenv("LANG", "C.UTF-8", 1);
        setenv("KX_DRIVE_C", (work / "c").c_str(), 1);
        setenv("KX_SIM_FILE", (work / "sim").c_str(), 1);
        const std::string path = std::string(KX_SOURCE_DIR "/tools/bin:") + getenv("PATH");
        setenv("PATH", path.c_str(), 1);
        if (chdir(KX_BINARY_DIR "/messages/en") != 0) _exit(126);
        execl(KX_BINARY_DIR "/cardsetup", "cardsetup", static_cast<char*>(nullptr));
        _exit(127);
    }
    session out;
    if (pid < 0) return out;
    std::string sent;
    double asked_ms = -1;
    const double start = now_ms();
    for (;;) {
        pollfd in{fd, POLLIN, 0};
        if (poll(&in, 1, 700) <= 0 || now_ms() - start > 8000) break;
        char bytes[65536];
        const ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) break;
        const std::string chunk(bytes, static_cast<std::size_t>(n));
        if (asked_ms >= 0 && out.first_byte_after_ms < 0) out.first_byte_after_ms = now_ms() - asked_ms;
        sent += chunk;
        if (asked_ms < 0 && sent.find("\x1b[6n") != std::string::npos) {
            asked_ms = now_ms();
            if (!typed.empty()) (void)!write(fd, typed.data(), typed.size());
        }
        bench::feed_answering(terminal, fd, chunk);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(fd);
    fs::remove_all(work);
    const std::size_t request = sent.find("\x1b[6n");
    out.before_request = sent.substr(0, request);
    // Without a request, everything counts as sent after it.
    out.after_request = request == std::string::npos ? sent : sent.substr(request + 4);
    out.screen = terminal.screen();
    return out;
}

// Whether the two screens look the same, cell by cell.
bool look_alike(const bench::grid& a, const bench::grid& b) {
    for (std::size_t i = 0; i < a.cells.size(); ++i)
        if (!a.cells[i].looks_like(b.cells[i])) return false;
    return true;
}

bool has_repeat(const std::string& bytes) { return std::regex_search(bytes, std::regex("\x1b\\[[0-9]+b")); }

TEST(TerminalRepeat, RepeatsOnlyWhereTheTerminalShowsThatItRepeats) {
    ASSERT_TRUE(fs::exists(KX_BINARY_DIR "/cardsetup"));
    bench::screen_emulator repeating;
    const session reference = run(repeating, "");
    ASSERT_NE(reference.screen.text().find("Adapter status"), std::string::npos) << reference.screen.text();
    EXPECT_TRUE(has_repeat(reference.after_request)) << "a terminal that repeats should get repeats";

    struct model {
        const char* name;
        bool repeats;
        bool reports;
        std::string typed;
        const char* shows;  // nullptr: the reference screen
    };
    const model models[] = {
        {"ignores repeats", false, true, "", nullptr},
        {"never reports its cursor", true, false, "", nullptr},
        {"a key typed ahead of the report", false, true, "\x1b", "Esc to leave"},
    };
    for (const model& m : models) {
        TABLE_CASE(models, m);
        bench::screen_emulator terminal;
        terminal.repeats = m.repeats;
        terminal.reports = m.reports;
        const session s = run(terminal, m.typed);
        EXPECT_FALSE(has_repeat(s.after_request)) << "no repeats after a report that shows none";
        EXPECT_LT(s.first_byte_after_ms, 1000) << "the start waits too long for the report";
        if (m.shows == nullptr)
            EXPECT_TRUE(look_alike(s.screen, reference.screen)) << s.screen.text() << "\nnot as\n"
                                                                << reference.screen.text();
        else
            EXPECT_NE(s.screen.text().find(m.shows), std::string::npos) << s.screen.text();
    }
}

}  // namespace
