/*
 * Checks the settings file from both sides: the bytes write_settings leaves on the headless drive
 * C, and the program state read_settings makes from given bytes. A full file is 4 bytes: the level
 * plus 48, a modifier, and a pair of key codes that together with the modifier stands for the
 * hot-key choice. The cases start from headless::reset, and several count on the level and choice
 * of 1 that it leaves. The last two make the replacement of the file fail and check that neither
 * the old contents nor the state suffers.
 */
#include "setup/settings.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "state/program_wide.h"
#include "tests/unit/core_fixtures.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

using core_fixtures::settings_file;

// Takes ints so that values above 127 and zero bytes can be listed as plain numbers; a zero is
// kept as a byte and does not end the string.
std::string bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// The stored pair of each choice, as the file format lays it down.
struct stored_pair {
    int modifier, first, second;
};
// Indexed by the choice itself, hence the unused entry 0. Choices 6 to 10 repeat the key codes of
// 1 to 5 under the other modifier, so the modifier is needed to tell 3 from 8. Within one modifier
// the first code is already unique.
const stored_pair pair_of_choice[11] = {
    {0, 0, 0},                                                                     // no choice 0
    {12, 78, 74}, {12, 152, 160}, {12, 153, 161}, {12, 151, 159}, {12, 155, 157},  // Ctrl+Alt
    {10, 78, 74}, {10, 152, 160}, {10, 153, 161}, {10, 151, 159}, {10, 155, 157},  // Alt+left Shift
};

TEST(Settings, EveryChoiceAndLevelIsWrittenAndReadBack) {
    for (int level : {1, 9, 10, 16}) {
        for (int choice = 1; choice <= 10; ++choice) {
            headless::reset();
            state.speedset = static_cast<i16>(level);
            // Differs from each level tested, so a save that took the edited level instead of
            // speedset would show in the first byte.
            state.speed_edit = 3;  // never written
            state.hotkey_choice = static_cast<i16>(choice);
            write_settings();
            const stored_pair& p = pair_of_choice[choice];
            ASSERT_EQ(headless::read_file(settings_file()),
                      bytes({48 + level, p.modifier, p.first, p.second}))
                << "level " << level << " choice " << choice;

            // Wipes what was just saved, so that the values checked below can come only from the
            // file.
            state = program_state{};
            EXPECT_TRUE(read_settings());
            EXPECT_EQ(state.speedset, level) << "choice " << choice;
            EXPECT_EQ(state.speed_edit, level) << "choice " << choice;
            EXPECT_EQ(state.hotkey_choice, choice) << "level " << level;
            EXPECT_EQ(state.hotkey_saved, choice) << "level " << level;
        }
    }
}

TEST(Settings, LevelCharacters) {
    struct row {
        int level;
        char stored;
    };
    // Levels past 9 run on through the character table instead of taking two digits: 48 + 10 is
    // 58, ':', and 48 + 16 is 64, '@'.
    for (row r : {row{9, '9'}, row{10, ':'}, row{16, '@'}}) {
        headless::reset();
        state.speedset = static_cast<i16>(r.level);
        write_settings();
        EXPECT_EQ(headless::read_file(settings_file())[0], r.stored) << r.level;
    }
}

TEST(Settings, AChoiceOutsideTheTableWritesOnlyTheFirstTwoBytes) {
    struct row {
        int choice;
        std::string file;
    };
    // The level is not set here, so the leading '1' is the one left by the reset. Choice 11 still
    // gets modifier 10, while 0 and -3 get 12; no key codes follow, as no pair belongs to them.
    for (const row& r : {row{0, "1\x0c"}, row{11, "1\x0a"}, row{-3, "1\x0c"}}) {
        headless::reset();
        state.hotkey_choice = static_cast<i16>(r.choice);
        write_settings();
        EXPECT_EQ(headless::read_file(settings_file()), r.file) << r.choice;
    }
}

TEST(Settings, TheWholeFileIsReplaced) {
    headless::reset();
    // Longer than 4 bytes on purpose: a save that wrote over the start of the old file would leave
    // its tail behind.
    headless::write_file(settings_file(), "9\x0a\x99\xa1 and more bytes after the pair");
    state.speedset = 2;
    state.hotkey_choice = 4;
    write_settings();
    EXPECT_EQ(headless::read_file(settings_file()), bytes({'2', 12, 151, 159}));
}

TEST(Settings, ReadingShortAndUnknownFiles) {
    struct row {
        const char* name;
        bool exists;
        std::string file;
        int level;
        int choice;
    };
    // What the file does not supply stays at 1. An unknown or absent key code after modifier 10
    // gives choice 5, and an unknown one after 12 gives 1; 74 is unknown because it occurs only as
    // a second code. The level is not held to a range: byte 200 read as signed is -56, and less 48
    // that makes -104.
    const row rows[] = {
        {"no file", false, "", 1, 1},
        {"empty file", true, "", 1, 1},
        {"level byte 255 takes nothing", true, bytes({255, 10, 152, 160}), 1, 1},
        {"level only", true, "5", 5, 1},
        {"Alt+Shift modifier, no key code", true, bytes({'5', 10}), 5, 5},
        {"Alt+Shift modifier, unknown key code", true, bytes({'5', 10, 99, 1}), 5, 5},
        {"Ctrl+Alt modifier, unknown key code", true, bytes({'5', 12, 74, 78}), 5, 1},
        {"any modifier but 10 is Ctrl+Alt", true, bytes({'5', 7, 153, 161}), 5, 3},
        {"byte 3 is not read", true, bytes({'5', 10, 153}), 5, 8},
        {"byte 3 does not matter", true, bytes({'5', 12, 155, 0}), 5, 5},
        {"level 0", true, bytes({'0', 12, 78, 74}), 0, 1},
        {"level byte read as signed", true, bytes({200, 12, 78, 74}), -104, 1},
        {"level 16", true, bytes({'@', 10, 155, 157}), 16, 10},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        if (r.exists) headless::write_file(settings_file(), r.file);
        // The result tells only whether there was a file: an empty one still counts as read.
        EXPECT_EQ(read_settings(), r.exists) << r.name;
        EXPECT_EQ(state.speedset, r.level) << r.name;
        EXPECT_EQ(state.speed_edit, r.level) << r.name;
        EXPECT_EQ(state.hotkey_choice, r.choice) << r.name;
        EXPECT_EQ(state.hotkey_saved, r.choice) << r.name;
        if (r.exists) {
            EXPECT_EQ(headless::read_file(settings_file()), r.file) << r.name << ": reading never writes";
        }
    }
}

TEST(Settings, AFileThatCannotBeReplacedChangesNothing) {
    // A folder where the file should be: the rewrite cannot take its place.
    headless::reset();
    std::filesystem::create_directory(settings_file());
    state.speedset = 4;
    state.hotkey_choice = 7;
    write_settings();
    EXPECT_TRUE(std::filesystem::is_directory(settings_file()));
    // The failed save is silent: nothing is printed, and the state keeps the values that could not
    // be stored.
    EXPECT_EQ(headless::stdout_text(), "");
    EXPECT_EQ(state.speedset, 4);
    EXPECT_EQ(state.hotkey_choice, 7);
}

TEST(Settings, AWriteThatFailsHalfWayLeavesTheOldFileWhole) {
    // A file-size limit of 2 bytes lets the new file begin but not end (and
    // holds for root as well); the old file must stay as it was.
    headless::reset();
    const std::string old_file = bytes({'9', 10, 153, 161});
    headless::write_file(settings_file(), old_file);
    state.speedset = 2;
    state.hotkey_choice = 4;

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
    // write fail with an error that the save can handle.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges.
    small.rlim_cur = 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    write_settings();
    // The limit holds for the whole process, so it is lifted before anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(headless::read_file(settings_file()), old_file);
    std::size_t entries = 0;
    // Counts every name in the folder, so a leftover shows whatever it is called.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(headless::drive_c())) ++entries;
    EXPECT_EQ(entries, 1u) << "no half-written file is left behind";
    EXPECT_EQ(headless::stdout_text(), "");
    EXPECT_EQ(state.speedset, 2);
}

}  // namespace
