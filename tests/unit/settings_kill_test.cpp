// Saves of C:\KX_DATA killed at random moments: afterwards the file is always
// exactly the old or the new 4 bytes, and what a killed save leaves beside it
// is cleared by the next save, as is anything else at the temporary name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "setup/settings.h"
#include "state/program_wide.h"
#include "tests/unit/core_fixtures.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

namespace fs = std::filesystem;
using core_fixtures::settings_file;

// Names in drive C other than the settings file.
int other_entries() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(headless::drive_c()))
        if (e.path().filename() != "KX_DATA") ++n;
    return n;
}

struct save_counts {
    std::atomic<long> started, finished;
};

TEST(SettingsKill, ASaveKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    headless::reset();
    const std::string level_3 = std::string("3\x0a\x99\xa1");   // level 3, choice 8
    const std::string level_12 = std::string("<\x0c\x4e\x4a");  // level 12, choice 1
    state.speedset = 3;
    state.hotkey_choice = 8;
    write_settings();
    ASSERT_EQ(headless::read_file(settings_file()), level_3);

    auto* counts = static_cast<save_counts*>(
        mmap(nullptr, sizeof(save_counts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(counts, MAP_FAILED);
    std::mt19937 random(20261220);
    constexpr int kills = 1000;
    int inside_a_save = 0, bad_files = 0, left_after_kill = 0, left_after_next_save = 0;
    for (int k = 0; k < kills; ++k) {
        counts->started = 0;
        counts->finished = 0;
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Saves the two settings in turn until killed.
            for (long n = 0;; ++n) {
                state.speedset = n % 2 ? 3 : 12;
                state.hotkey_choice = n % 2 ? 8 : 1;
                counts->started++;
                write_settings();
                counts->finished++;
            }
        }
        // Wait until the child saves, then kill it at a random moment.
        while (counts->started == 0) usleep(10);
        usleep(std::uniform_int_distribution<int>(0, 3000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (counts->started != counts->finished) ++inside_a_save;
        std::string now = headless::read_file(settings_file());
        if (now != level_3 && now != level_12) {
            ++bad_files;
            ADD_FAILURE() << "after kill " << k << " the file holds " << testing::PrintToString(now);
        }
        left_after_kill += other_entries();
        // Every 100 kills the next save must clear what killed saves left.
        if (k % 100 == 99) {
            state.speedset = 3;
            state.hotkey_choice = 8;
            write_settings();
            left_after_next_save += other_entries();
        }
    }
    munmap(counts, sizeof(save_counts));
    std::printf(
        "%d kills, %d inside a save, %d damaged files, %d temporary files seen right after a kill, "
        "%d left after the next save\n",
        kills, inside_a_save, bad_files, left_after_kill, left_after_next_save);
    RecordProperty("kills_inside_a_save", inside_a_save);
    RecordProperty("temporary_files_after_kills", left_after_kill);
    EXPECT_EQ(bad_files, 0);
    EXPECT_EQ(left_after_next_save, 0);
    EXPECT_EQ(other_entries(), 0);
    // Nearly every kill lands inside a save, as the child does nothing else.
    EXPECT_GT(inside_a_save, kills / 2);
}

// What is at the temporary name (made by make at that name, with a file
// outside to link to) neither stops the save nor is written through, and is
// gone after it.
void save_over_the_temporary_name(const std::function<void(const fs::path&, const fs::path&)>& make) {
    headless::reset();
    const fs::path outside = headless::drive_c().parent_path() / "outside";
    headless::write_file(outside, "precious");
    make(headless::drive_c() / ".KX_DATA.kx-new", outside);
    state.speedset = 4;
    write_settings();
    EXPECT_EQ(headless::read_file(settings_file())[0], '4');
    EXPECT_EQ(other_entries(), 0);
    EXPECT_EQ(headless::read_file(outside), "precious");
}

// Whatever is at the settings file's temporary name before a save (what a
// killed save left, or what another user put there) neither stops the save
// nor is written through, and is gone after it; only a live writer's file is
// waited for.
TEST(SettingsKill, TheTemporaryNameIsFreedByTheNextSave) {
    struct row {
        const char* name;
        std::function<void(const fs::path&, const fs::path&)> make;  // at the name, outside file
    };
    const std::vector<row> rows = {
        {"a killed save's file",
         [](const fs::path& p, const fs::path&) { headless::write_file(p, "8\x0cNJ"); }},
        {"a link to a file outside",
         [](const fs::path& p, const fs::path& out) { fs::create_symlink(out, p); }},
        {"a FIFO", [](const fs::path& p, const fs::path&) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); }},
        {"an empty folder", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }},
        {"a hard link of a file outside",
         [](const fs::path& p, const fs::path& out) { fs::create_hard_link(out, p); }},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        save_over_the_temporary_name(r.make);
    }
}

// Another user's file at the temporary name (as root saves in a user's
// folder) is no writer of ours: removed at once, not waited for, even while
// it is held as a live writer holds its file.
TEST(SettingsKill, AnotherUsersFileAtTheTemporaryNameIsFreed) {
    if (geteuid() != 0) GTEST_SKIP() << "a file of another user's needs root to make (chown)";
    int held = -1;
    save_over_the_temporary_name([&held](const fs::path& p, const fs::path&) {
        headless::write_file(p, "theirs");
        ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
        held = open(p.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
    });
    close(held);
}

// A writer that is saving holds its new file: the next save waits for it
// (a bounded time), and neither loses the other's file.
TEST(SettingsKill, ASaveWaitsForALiveWriterOfTheTemporaryName) {
    headless::reset();
    const fs::path temp = headless::drive_c() / ".KX_DATA.kx-new";
    headless::write_file(temp, "being written");
    int held = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fs::rename(temp, headless::drive_c() / "KX_DATA");  // its save ends
        close(held);
    });
    state.speedset = 6;
    write_settings();
    writer.join();
    EXPECT_EQ(headless::read_file(settings_file())[0], '6');
    EXPECT_EQ(other_entries(), 0);
}

}  // namespace
