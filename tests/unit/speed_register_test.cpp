/*
 * Runs setport, getport and test_card against the simulated card and checks the port log they
 * leave as well as their results. Levels count from 1 and codes from 0, so level 5 is code 4. The
 * tests set the card's level directly in the machine state, which leaves the log to the function
 * under test. Each row starts from a reset, because the expected log sizes count that row's
 * accesses alone.
 */
#include "hardware/speed_register.h"

#include <gtest/gtest.h>

#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

constexpr std::uint16_t card_port = 0x200;

TEST(SpeedRegister, SetportWritesTheCodeXor7AsOneWordWrite) {
    struct row {
        i16 code;
        std::uint16_t written;
    };
    // Only the low three bits flip: 8 (1000) becomes 15 (1111). The -1 row shows that the code is
    // not masked to four bits, since 0xFFFF becomes 0xFFF8.
    const row rows[] = {{0, 7}, {1, 6}, {7, 0}, {8, 15}, {15, 8}, {-1, 0xFFF8}};
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        setport(r.code);
        auto log = headless::port_log();
        ASSERT_EQ(log.size(), 1u) << "code " << r.code;
        EXPECT_TRUE(log[0].write);
        EXPECT_EQ(log[0].width, 16);
        EXPECT_EQ(log[0].port, card_port);
        EXPECT_EQ(log[0].value, r.written) << "code " << r.code;
    }
}

TEST(SpeedRegister, GetportGivesTheComplementOfTheLowFourBits) {
    // The simulated card reads its register bits with bit 3 flipped and the
    // high twelve bits set; an absent card reads 0xFFFF.
    struct row {
        bool present;
        int level;  // the level the card holds
        i16 code;
    };
    // Level 9 is code 8, held as 8 ^ 7 = 15; with bit 3 flipped it reads as 7, whose four-bit
    // complement is 8 again. An absent card gives code 0, the same as level 1, so getport alone
    // cannot tell the two apart.
    const row rows[] = {{true, 1, 0}, {true, 2, 1}, {true, 9, 8}, {true, 16, 15}, {false, 5, 0}};
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        headless::machine().state.card_present = r.present;
        headless::machine().state.set_level(r.level);
        EXPECT_EQ(getport(), r.code) << "level " << r.level << (r.present ? "" : " absent");
        auto log = headless::port_log();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_FALSE(log[0].write);
        EXPECT_EQ(log[0].width, 16);
        EXPECT_EQ(log[0].port, card_port);
    }
}

TEST(SpeedRegister, TestCardProbesWithCode1AndPutsTheLevelBack) {
    struct access {
        bool write;
        // Not compared for reads, whose rows hold 0 as a filler.
        std::uint16_t value;  // for writes
    };
    struct row {
        const char* name;
        bool present;
        int level;
        bool answers;
        i16 code;
        std::vector<access> accesses;
        int level_after;
    };
    // At level 2 the card already holds the probe's code 1, so the answer cannot depend on the
    // reading changing. Without a card the first reading is code 0, and 0 ^ 7 = 7 is still written
    // back.
    const row rows[] = {
        {"card at level 5", true, 5, true, 4, {{false, 0}, {true, 6}, {false, 0}, {true, 3}}, 5},
        {"card at level 2", true, 2, true, 1, {{false, 0}, {true, 6}, {false, 0}, {true, 6}}, 2},
        {"no card", false, 1, false, 0, {{false, 0}, {true, 6}, {false, 0}, {true, 7}}, 1},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        headless::machine().state.card_present = r.present;
        headless::machine().state.set_level(r.level);
        card_test_result result = test_card();
        EXPECT_EQ(result.answers, r.answers) << r.name;
        EXPECT_EQ(result.level_code, r.code) << r.name;
        auto log = headless::accesses_at(card_port);
        ASSERT_EQ(log.size(), r.accesses.size()) << r.name;
        EXPECT_EQ(headless::port_log().size(), log.size()) << r.name << ": only port 0x200 is touched";
        for (std::size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].write, r.accesses[i].write) << r.name << " access " << i;
            EXPECT_EQ(log[i].width, 16) << r.name << " access " << i;
            if (r.accesses[i].write) {
                EXPECT_EQ(log[i].value, r.accesses[i].value) << r.name << " access " << i;
            }
        }
        EXPECT_EQ(headless::machine().state.level(), r.level_after) << r.name;
    }
}

}  // namespace
