// Saves of C:\KX_DATA killed at random moments: afterwards the file is always
// exactly the old or the new 4 bytes, and what a killed save leaves beside it
// is cleared by the next save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "setup/settings.h"
#include "setup/state.h"
#include "tests/core_fixtures.h"
#include "tests/support/headless.h"

namespace {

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

// A leftover temporary file of a process that still runs is never touched;
// one of a process that has ended is removed by the next save.
TEST(SettingsKill, TheNextSaveClearsOnlyTheLeftoversOfEndedProcesses) {
    headless::reset();
    state.speedset = 2;
    write_settings();
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    const std::string live = ".KX_DATA.kx-" + std::to_string(getppid()) + "-0";
    const std::string stale = ".KX_DATA.kx-" + std::to_string(ended) + "-3";
    const std::string others[] = {".KX_DATA.kx-" + std::to_string(ended), ".KX_DATA.kx-x-1", "KX_DATA.kx-5-1",
                                  ".OTHER.kx-" + std::to_string(ended) + "-1"};
    headless::write_file(headless::drive_c() / live, "live");
    headless::write_file(headless::drive_c() / stale, "stale");
    for (const auto& o : others) headless::write_file(headless::drive_c() / o, "other");
    state.speedset = 4;
    write_settings();
    EXPECT_EQ(headless::read_file(settings_file())[0], '4');
    EXPECT_FALSE(headless::file_exists(headless::drive_c() / stale));
    EXPECT_EQ(headless::read_file(headless::drive_c() / live), "live");
    for (const auto& o : others) EXPECT_TRUE(headless::file_exists(headless::drive_c() / o)) << o;
}

}  // namespace
