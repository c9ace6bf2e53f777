/*
 * Checks how load_messages fills the message table from the msg files in the current directory and
 * how message and message_slot look texts up in it. The tests write a full set of files, replace
 * or leave out one, load, and compare the affected slot with its neighbours. Between them they
 * cover the numbering, text-mode reading, the cut at 249 characters and the report for a file that
 * cannot be read.
 */
#include "setup/messages.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tests/unit/core_fixtures.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

using core_fixtures::message_file_name;
using core_fixtures::write_message_files;

const std::string report = "FILE ERROR\nPress any key to continue .";

// Takes an explicit length, so zero bytes inside a slot are kept; comparing through message()
// would stop at the first one.
std::string slot_bytes(int slot, int length) { return std::string(catalogue.message_table[slot], length); }

TEST(Messages, EveryFileFillsItsOwnSlot) {
    headless::reset();
    write_message_files();
    load_messages();
    for (int n = 41; n <= 104; ++n) {
        EXPECT_EQ(message_slot(n), n - 41);
        EXPECT_STREQ(message(n), ("text " + std::to_string(n)).c_str());
    }
    // Numbers 41 to 104 take slots 0 to 63 and slot 64 holds msg79 again, so 201 lands in slot 65,
    // not 64.
    EXPECT_EQ(message_slot(201), 65);
    EXPECT_STREQ(message(201), "text 201");
    EXPECT_STREQ(catalogue.message_table[64], "text 79") << "msg79 is read a second time";
    EXPECT_STREQ(catalogue.message_table[38], "text 79");
    EXPECT_EQ(headless::stdout_text(), "");
}

// The numbers tried lie just outside both ranges (40, 105, 200, 202) or far from them; a lookup
// must give an empty string, never a null pointer.
TEST(Messages, NumbersWithoutAFileHaveNoSlotAndAnEmptyText) {
    headless::reset();
    write_message_files();
    load_messages();
    for (int n : {0, 40, 105, 200, 202, -1}) {
        EXPECT_EQ(message_slot(n), -1) << n;
        EXPECT_STREQ(message(n), "") << n;
    }
}

TEST(Messages, FilesAreReadInTextMode) {
    struct row {
        const char* name;
        std::string bytes;
        std::string text;
    };
    const row rows[] = {
        {"CR LF reads as LF", "one\r\ntwo\r\n", "one\ntwo\n"},
        {"a lone CR stays", "one\rtwo", "one\rtwo"},
        {"Ctrl+Z ends the file", "one\x1atwo", "one"},
        {"255 ends the text", "one\xfftwo", "one"},
        {"an empty file", "", ""},
        {"code page 437 bytes are kept", "\xc9\xcd\xbb", "\xc9\xcd\xbb"},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        write_message_files();
        headless::write_file(headless::current_dir() / "msg46", r.bytes);
        load_messages();
        EXPECT_EQ(std::string(message(46)), r.text) << r.name;
        EXPECT_STREQ(message(47), "text 47") << r.name << ": the next file is read on";
        EXPECT_EQ(headless::stdout_text(), "") << r.name;
    }
}

TEST(Messages, AZeroByteEndsTheTextButTheBytesAfterItAreStored) {
    headless::reset();
    write_message_files();
    headless::write_file(headless::current_dir() / "msg46", std::string("ab\0cd", 5));
    load_messages();
    EXPECT_STREQ(message(46), "ab");
    // Six bytes are compared: the five from the file and the zero that follows them.
    EXPECT_EQ(slot_bytes(message_slot(46), 6), std::string("ab\0cd\0", 6));
}

// The alphabet repeats from the start, so letters(249) is a prefix of every longer text and one
// expected value serves all the rows below.
std::string letters(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// A slot is 250 bytes, the last kept for the zero: 249 characters fit whole, and 250 is the first
// length to lose one.
TEST(Messages, ALongTextIsCutSoItsSlotKeepsAZero) {
    struct row {
        const char* name;
        std::size_t length;
    };
    const row rows[] = {
        {"249 characters fill the slot", 249},
        {"250 characters", 250},
        {"251 characters", 251},
        {"300 characters", 300},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        write_message_files();
        headless::write_file(headless::current_dir() / "msg46", letters(r.length));
        load_messages();
        EXPECT_EQ(std::string(message(46)), letters(249)) << r.name;
        EXPECT_STREQ(message(47), "text 47") << r.name << ": the next slot is untouched";
        EXPECT_EQ(headless::stdout_text(), "") << r.name;
    }
}

TEST(Messages, AHugeFileIsReadNoFurtherThanItsSlot) {
    // 1 TiB, nearly all of it a hole: read to its end, it would take hours.
    // The loading runs in a child given 20 seconds.
    headless::reset();
    write_message_files();
    const std::string path = (headless::current_dir() / "msg41").string();
    headless::write_file(path, letters(300));
    // Growing the file leaves its 300 letters in front, so the slot is full before the hole
    // begins.
    if (::truncate(path.c_str(), off_t{1} << 40) != 0)
        GTEST_SKIP() << "this file system takes no 1 TiB file: " << std::strerror(errno);
    // The child loads into its own copy of the table, which the parent cannot see, so it compares
    // the texts itself and answers through its exit status.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        load_messages();
        ::_exit(std::string(message(41)) == letters(249) && std::string(message(42)) == "text 42" ? 0 : 1);
    }
    int status = 0;
    bool ended = false;
    // 200 polls of 100 ms make the 20 seconds; with WNOHANG, waitpid returns 0 while the child is
    // still running.
    for (int tenths = 0; tenths < 200 && !ended; ++tenths) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended) ::usleep(100000);
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ::unlink(path.c_str());
    // Checked only after the child is reaped and the file removed, since a failed ASSERT leaves
    // the test at once.
    ASSERT_TRUE(ended) << "still reading the 1 TiB msg41 after 20 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the slots do not hold the first 249 characters";
}

TEST(Messages, ALongLastFileStaysInsideTheTable) {
    // msg201 fills the last slot; a text too long for it must not run past
    // the table.
    headless::reset();
    write_message_files();
    headless::write_file(headless::current_dir() / "msg201", std::string(400, 'x'));
    load_messages();
    // The cut leaves the 250th byte of slot 65, the last in the table, for the zero.
    EXPECT_EQ(std::string(message(201)), std::string(249, 'x'));
    EXPECT_STREQ(message(104), "text 104");
}

TEST(Messages, MissingFilesAreReportedOneByOneAndLoadingGoesOn) {
    struct row {
        const char* name;
        int missing;  // 0: every file is missing
        int reports;
    };
    // Reports count failed reads, not missing numbers: msg79 is read for slots 38 and 64 and so
    // reports twice, and an empty directory gives one for each of the 66 slots.
    const row rows[] = {
        {"msg46 missing", 46, 1},
        {"msg79 missing, read twice", 79, 2},
        {"msg201, the last, missing", 201, 1},
        {"no files at all", 0, 66},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        if (r.missing != 0) write_message_files(r.missing);
        // One key per report, and one more that must be left unread.
        headless::keys(std::string(r.reports + 1, 'k'));
        load_messages();
        std::string expected;
        for (int i = 0; i < r.reports; ++i) expected += report;
        EXPECT_EQ(headless::stdout_text(), expected) << r.name;
        EXPECT_EQ(headless::keys_left(), 1u) << r.name << ": one key wait per report";
        EXPECT_TRUE(headless::cursor_shown()) << r.name;
        EXPECT_EQ(headless::video_mode(), -1) << r.name;
        if (r.missing != 0) {
            EXPECT_STREQ(message(r.missing), "") << r.name;
            // The first file, the last of the unbroken run and the final one must still load,
            // whichever is missing.
            for (int n : {41, 104, 201})
                if (n != r.missing) {
                    EXPECT_STREQ(message(n), ("text " + std::to_string(n)).c_str()) << r.name;
                }
        } else {
            // With nothing to read, whole slots are compared, so text left behind a leading zero
            // would show too.
            for (int slot = 0; slot < message_slots; ++slot)
                EXPECT_EQ(slot_bytes(slot, message_slot_size), std::string(message_slot_size, '\0'))
                    << r.name;
        }
    }
}

}  // namespace
