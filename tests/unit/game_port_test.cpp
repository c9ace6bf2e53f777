#include "hardware/game_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "hardware/axis_poll.h"
#include "hardware/timer.h"
#include "platform/host/sim/sim_state_file.h"
#include "tests/support/headless.h"
#include "tests/support/table_case.h"

namespace {

int reads_at(std::uint16_t port) {
    int n = 0;
    for (const auto& a : headless::accesses_at(port))
        if (!a.write) ++n;
    return n;
}

int writes_at(std::uint16_t port) {
    int n = 0;
    for (const auto& a : headless::accesses_at(port))
        if (a.write) ++n;
    return n;
}

void unplug_both() {
    headless::machine().state.a.mode = sim::stick_mode::absent;
    headless::machine().state.b.mode = sim::stick_mode::absent;
}

}  // namespace

TEST(GamePort, NoJoystickReadsZeroAfterTheFullPollLimits) {
    headless::reset();
    unplug_both();
    joystick = joystick_result{11, 22, 33, 44};
    headless::clear_port_log();

    read_joystick(joystick_axes);

    EXPECT_EQ(joystick.joy_a_x, 0);
    EXPECT_EQ(joystick.joy_a_y, 0);
    EXPECT_EQ(joystick.joy_b_x, 0);
    EXPECT_EQ(joystick.joy_b_y, 0);
    EXPECT_EQ(reads_at(0x201), 4 * (1791 + 1279));
    EXPECT_EQ(writes_at(0x201), 4);  // one start of the one-shots per axis
    EXPECT_TRUE(headless::machine().interrupts_enabled());
}

// Interrupts are off only while an axis is timed: from its first latch of
// the timer through the poll; the reads that wait for the axes to settle run
// with them on.
TEST(GamePort, InterruptsAreOffOnlyWhileAnAxisIsTimed) {
    headless::reset();
    unplug_both();
    headless::clear_port_log();

    read_joystick(joystick_axes);

    int polled = 0, settled = 0;
    for (const auto& a : headless::port_log()) {
        if (a.port != 0x201 || a.write) {
            EXPECT_FALSE(a.interrupts_enabled) << (a.write ? "write" : "read") << " of port " << a.port;
        } else {
            ++(a.interrupts_enabled ? settled : polled);
        }
    }
    EXPECT_EQ(polled, 4 * 1791);
    EXPECT_EQ(settled, 4 * 1279);
}

TEST(GamePort, AxisReadingsFollowTheStickPositions) {
    struct row {
        sim::stick a, b;
        int a_x, a_y, b_x, b_y;  // 0 for an absent joystick
    };
    const std::vector<row> rows = {
        {{sim::stick_mode::fixed, 40, 40}, {sim::stick_mode::absent, 0, 0}, 40, 40, 0, 0},
        {{sim::stick_mode::fixed, 5, 80}, {sim::stick_mode::fixed, 80, 5}, 5, 80, 80, 5},
        {{sim::stick_mode::absent, 0, 0}, {sim::stick_mode::fixed, 25, 60}, 0, 0, 25, 60},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        headless::machine().state.a = r.a;
        headless::machine().state.b = r.b;
        read_joystick(joystick_axes);
        SCOPED_TRACE(testing::Message() << "A " << r.a_x << "," << r.a_y << " B " << r.b_x << "," << r.b_y);
        // A present axis reads its position, plus at most one unit for the
        // port accesses around the poll.
        EXPECT_NEAR(joystick.joy_a_x, r.a_x, r.a_x ? 1 : 0);
        EXPECT_NEAR(joystick.joy_a_y, r.a_y, r.a_y ? 1 : 0);
        EXPECT_NEAR(joystick.joy_b_x, r.b_x, r.b_x ? 1 : 0);
        EXPECT_NEAR(joystick.joy_b_y, r.b_y, r.b_y ? 1 : 0);
        EXPECT_TRUE(headless::machine().interrupts_enabled());
    }
}

TEST(GamePort, AnAxisReadAfterAButtonReadLeavesAsXReadingInWordZero) {
    headless::reset();
    headless::machine().state.a = {sim::stick_mode::fixed, 60, 30};
    read_joystick(joystick_buttons);
    ASSERT_EQ(joystick.joy_a_x, 0xF0);
    read_joystick(joystick_axes);
    EXPECT_NEAR(joystick.joy_a_x, 60, 1);
}

TEST(GamePort, ButtonBitsAreZeroWhileDown) {
    struct row {
        std::vector<int> down;
        int bits;
    };
    const std::vector<row> rows = {
        {{}, 0xF0},
        {{sim::button_a1}, 0xE0},
        {{sim::button_a2}, 0xD0},
        {{sim::button_b1}, 0xB0},
        {{sim::button_b2}, 0x70},
        {{sim::button_a1, sim::button_b2}, 0x60},
        {{sim::button_a1, sim::button_a2, sim::button_b1, sim::button_b2}, 0x00},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        headless::reset();
        for (int b : r.down) headless::machine().state.button_down[b] = true;
        joystick.joy_a_y = 77;
        headless::clear_port_log();
        read_joystick(joystick_buttons);
        EXPECT_EQ(joystick.joy_a_x, r.bits);
        EXPECT_EQ(reads_at(0x201), 1);
        EXPECT_EQ(writes_at(0x201), 0);  // a button read starts no one-shot
    }
}

TEST(GamePort, OtherModesAreRefusedWithStatus0x86) {
    headless::reset();
    joystick.joy_a_x = 0x0034;
    headless::clear_port_log();
    read_joystick(2);
    EXPECT_EQ(static_cast<std::uint16_t>(joystick.joy_a_x), 0x8634);
    EXPECT_TRUE(headless::port_log().empty());
}

TEST(GamePort, ElapsedCountAcrossTheTimerWrap) {
    struct row {
        u16 start, end, elapsed;
    };
    const std::vector<row> rows = {
        {1000, 360, 640},
        {500, 500, 0},
        {100, 65000, 100 + (0xFFFF - 65000)},  // the counter passed through zero
        {0, 0xFFFF, 0},
    };
    for (const auto& r : rows) EXPECT_EQ(elapsed_count(r.start, r.end), r.elapsed) << r.start << " " << r.end;
}

TEST(GamePort, AMeasurementThatSpansTheTimerWrapReadsTheSame) {
    headless::reset();
    headless::machine().state.a = {sim::stick_mode::fixed, 40, 40};
    // Bring the count to about 300 before zero: the first axis's one-shot
    // (640 counts) ends after the counter has wrapped.
    const sim::u64 ticks = 65535 - 300;
    headless::machine().catch_up(ticks * 1000000000ull / sim::machine::timer_hz);
    headless::clear_port_log();

    EXPECT_EQ(measure_axis(0x01), 40);

    auto timer = headless::accesses_at(0x40);
    ASSERT_GE(timer.size(), 4u);
    u16 start = static_cast<u16>(timer[0].value | timer[1].value << 8);
    u16 end = static_cast<u16>(timer[2].value | timer[3].value << 8);
    EXPECT_GT(end, start) << "the measurement did not pass through zero";
}

// The poll counter reaches 0 on the last allowed read whether or not the bit
// cleared there, so only a one-shot ending within the first 1790 reads counts.
TEST(GamePort, AOneShotEndingOnThe1791stReadTimesOut) {
    struct row {
        int clears_on_read;  // 0: never
        int counter_left;
        int reads;
    };
    const std::vector<row> rows = {
        {1, 1790, 1}, {1790, 1, 1790}, {1791, 0, 1791}, {1792, 0, 1791}, {0, 0, 1791},
    };
    for (const auto& r : rows) {
        TABLE_CASE(rows, r);
        int reads = 0;
        auto port = [&] {
            ++reads;
            bool cleared = r.clears_on_read != 0 && reads >= r.clears_on_read;
            return static_cast<u8>(cleared ? 0xF0 : 0xF4);
        };
        EXPECT_EQ(poll_axis_bit(0x04, port), r.counter_left) << "clears on read " << r.clears_on_read;
        EXPECT_EQ(reads, r.reads) << "clears on read " << r.clears_on_read;
    }
}

// On the simulated port one unit is about 13.4 reads: a stick at 133 ends its
// one-shot on about read 1784 and still measures, one at 134 ends after read
// 1791 and reads 0. The state file and kxsim take exactly the readings that
// measure.
TEST(GamePort, TheLongestMeasurableStickOnTheSimulatedPort) {
    struct row {
        u16 position;
        int reading;
    };
    for (const row& r : std::vector<row>{{host::highest_reading, host::highest_reading},
                                         {host::highest_reading + 1, 0},
                                         {host::lowest_reading, host::lowest_reading}}) {
        headless::reset();
        headless::machine().state.a = {sim::stick_mode::fixed, r.position, r.position};
        EXPECT_EQ(measure_axis(0x01), r.reading) << r.position;
    }
}
