/*
 * Runs kxvalue_main over a table of settings files and checks what reaches the card. Each row
 * starts from a reset machine, may write a settings file, runs the program, then examines the port
 * log, loader.speedset and the file itself. The program must return 0 and print nothing whether or
 * not it found a level.
 */
#include <gtest/gtest.h>

#include <optional>

#include "loader/kxvalue.h"
#include "tests/unit/core_fixtures.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

using core_fixtures::settings_file;

TEST(Loader, WritesTheSavedLevelOrLeavesTheCardAlone) {
    struct row {
        const char* name;
        std::optional<std::string> file;     // nothing: no settings file
        std::optional<std::uint16_t> write;  // nothing: the card is not touched
        int speedset;
    };
    // The level is the first byte minus 48, so '@' (64) is 16 and ':' (58) is 10. The words
    // written equal (level - 1) xor 7 in 16 bits: level 10 gives 9 xor 7 = 14, level 0 gives
    // 0xFFFF xor 7 = 0xFFF8.
    const row rows[] = {
        {"level 1", std::string("1\x0c\x4e\x4a"), 7, 1},
        {"level 16", std::string("@\x0a\x9b\x9d"), 8, 16},
        {"level 10", std::string(":"), 14, 10},
        {"the hot-key bytes do not matter", std::string("5\x0a\x99\xa1"), 3, 5},
        {"level 0 is not range-checked", std::string("0"), 0xFFF8, 0},
        {"no file", std::nullopt, std::nullopt, 1},
        {"empty file", std::string(""), std::nullopt, 1},
        {"first byte 255", std::string("\xff\x0c\x4e\x4a"), std::nullopt, 1},
        {"first byte Ctrl+Z ends the file",
         std::string("\x1a"
                     "5"),
         std::nullopt, 1},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        // No row saves level 12, so finding 12 afterwards shows that the card kept its setting.
        headless::machine().state.set_level(12);
        if (r.file) headless::write_file(settings_file(), *r.file);
        EXPECT_EQ(kxvalue_main(), 0) << r.name;
        auto log = headless::port_log();
        if (r.write) {
            ASSERT_EQ(log.size(), 1u) << r.name;
            EXPECT_TRUE(log[0].write) << r.name;
            EXPECT_EQ(log[0].width, 16) << r.name;
            EXPECT_EQ(log[0].port, 0x200) << r.name;
            EXPECT_EQ(log[0].value, *r.write) << r.name;
        } else {
            EXPECT_TRUE(log.empty()) << r.name;
            EXPECT_EQ(headless::machine().state.level(), 12) << r.name;
        }
        EXPECT_EQ(loader.speedset, r.speedset) << r.name;
        if (r.file) {
            EXPECT_EQ(headless::read_file(settings_file()), *r.file) << r.name << ": the file is only read";
        }
        EXPECT_EQ(headless::stdout_text(), "") << r.name;
        EXPECT_TRUE(headless::commands().empty()) << r.name;
        EXPECT_EQ(headless::video_mode(), -1) << r.name << ": the screen is not touched";
    }
}

}  // namespace
