#include "hardware/speed_probe.h"

#include <gtest/gtest.h>

#include <vector>

#include "hardware/timer.h"
#include "tests/support/headless.h"

TEST(SpeedProbe, BandsAtTheirBoundaries) {
    struct band_case {
        u16 elapsed;
        i16 level;
    };
    const std::vector<band_case> cases = {
        {40000, 1}, {2100, 1}, {2099, 2}, {2025, 2}, {2024, 3}, {1890, 3}, {1889, 4}, {1080, 9},  {1079, 10},
        {945, 10},  {944, 11}, {405, 14}, {404, 15}, {270, 15}, {269, 16}, {0, 16},   {65535, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(level_for_elapsed(c.elapsed), c.level) << "elapsed " << c.elapsed;
}

TEST(SpeedProbe, CounterWrapBetweenTheReadings) {
    u16 elapsed = elapsed_count(100, 65000);
    EXPECT_EQ(elapsed, 635);
    EXPECT_EQ(level_for_elapsed(elapsed), 13);
}

// On the simulated PC machine time moves only with port accesses while
// interrupts are off, so the loop itself takes no time: level 16. The timed
// section holds the two latches and nothing else, with interrupts off
// throughout and on again afterwards.
TEST(SpeedProbe, TimesOnlyTheTwoLatchesWithInterruptsOff) {
    headless::reset();
    EXPECT_EQ(probe_speed(), 16);
    EXPECT_EQ(probe.probe_level, 16);
    EXPECT_TRUE(headless::machine().interrupts_enabled());

    struct access {
        bool write;
        std::uint16_t port;
    };
    const std::vector<access> expected = {
        {true, 0x43}, {false, 0x40}, {false, 0x40}, {true, 0x43}, {false, 0x40}, {false, 0x40},
    };
    const auto& log = headless::port_log();
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].write, expected[i].write) << "access " << i;
        EXPECT_EQ(log[i].port, expected[i].port) << "access " << i;
        EXPECT_EQ(log[i].width, 8) << "access " << i;
        if (log[i].write) {
            EXPECT_EQ(log[i].value, 0x00) << "access " << i;
        }
    }
}
