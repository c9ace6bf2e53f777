// The simulated PC's devices, driven directly on its unpaced clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/sim/pc.h"
#include "tests/support/table_case.h"

namespace {

using sim::u64;

TEST(SimCard, PresentCardReadsBackTheLowBitsWithBitThreeFlipped) {
    struct row {
        std::uint16_t written;
        std::uint16_t read_back;
        int level;
    };
    const row rows[] = {
        {7, 0xFFFF, 1},      {6, 0xFFFE, 2},  {0, 0xFFF8, 8},
        {15, 0xFFF7, 9},     {8, 0xFFF0, 16}, {0xAB03, 0xFFFB, 5},  // only the low four bits are kept
        {0xFFFF, 0xFFF7, 9},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        sim::machine pc;
        pc.write_word(0x200, r.written);
        EXPECT_EQ(pc.read_word(0x200), r.read_back) << "write " << r.written;
        EXPECT_EQ(pc.state.level(), r.level) << "write " << r.written;
        EXPECT_TRUE(pc.state.has_last_write);
        EXPECT_EQ(pc.state.last_write, r.written);
    }
}

TEST(SimCard, AbsentCardReadsAllOnesAndKeepsItsRegister) {
    sim::machine pc;
    pc.state.set_level(5);
    pc.state.card_present = false;
    EXPECT_EQ(pc.read_word(0x200), 0xFFFF);
    pc.write_word(0x200, 0x0002);  // level 6
    EXPECT_EQ(pc.read_word(0x200), 0xFFFF);
    EXPECT_EQ(pc.state.level(), 5) << "a write to an absent card vanishes";
    EXPECT_TRUE(pc.state.has_last_write) << "but it is recorded as the programs' last write";
    EXPECT_EQ(pc.state.last_write, 0x0002);
    pc.state.card_present = true;
    EXPECT_EQ(pc.read_word(0x200) & 15, (((5 - 1) ^ 7) ^ 8));
}

TEST(SimPorts, OtherPortsAndWidthsReadAllOnesAndEveryAccessTakesOneMicrosecond) {
    sim::machine pc;
    EXPECT_EQ(pc.read_byte(0x200), 0xFF);
    EXPECT_EQ(pc.read_word(0x201), 0xFFFF);
    EXPECT_EQ(pc.read_byte(0x202), 0xFF);
    EXPECT_EQ(pc.read_word(0x300), 0xFFFF);
    pc.write_byte(0x200, 0x00);  // the card answers word accesses only
    pc.write_word(0x43, 0x0000);
    EXPECT_EQ(pc.state.level(), 1);
    EXPECT_FALSE(pc.state.has_last_write);
    EXPECT_EQ(pc.now_ns(), 6 * sim::machine::access_ns);
    pc.catch_up(100);  // never backwards
    EXPECT_EQ(pc.now_ns(), 6000u);
}

// Polls the game port after a write as the axis measurement does. Gives the
// timer counts from the write to the first read in which the bit is 0 and to
// the read before it ({-1, -1} when it never clears within the polls).
std::pair<long, long> counts_until_clear(sim::machine& pc, std::uint8_t bit, int polls) {
    u64 start = pc.now_ns();
    pc.write_byte(0x201, 0);
    long before = -1;
    for (int i = 0; i < polls; ++i) {
        u64 at = pc.now_ns();
        long counts = static_cast<long>(sim::timer_ticks_at(at) - sim::timer_ticks_at(start));
        if (!(pc.read_byte(0x201) & bit)) return {counts, before};
        before = counts;
    }
    return {-1, -1};
}

TEST(SimGamePort, EachAxisClearsAfterItsPositionTimesSixteenCounts) {
    struct row {
        int position;
        std::uint8_t bit;  // A X, A Y, B X, B Y
    };
    const row rows[] = {{1, 0x01}, {5, 0x02}, {40, 0x04}, {80, 0x08}, {130, 0x08}, {4095, 0x02}};
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        sim::machine pc;
        pc.state.a = {sim::stick_mode::fixed, 40, 40};
        pc.state.b = {sim::stick_mode::fixed, 40, 40};
        sim::stick& s = r.bit & 0x03 ? pc.state.a : pc.state.b;
        (r.bit & 0x05 ? s.x : s.y) = static_cast<std::uint16_t>(r.position);
        pc.catch_up(12345678);  // not at a whole count
        auto [at_clear, before] = counts_until_clear(pc, r.bit, 80000);
        // The bit is 1 at every poll before position x 16 counts and 0 at the
        // first poll at or after it.
        EXPECT_GE(at_clear, r.position * 16L) << "position " << r.position;
        EXPECT_LT(before, r.position * 16L) << "position " << r.position;
    }
    sim::machine pc;
    pc.state.a.x = 0;
    EXPECT_EQ(counts_until_clear(pc, 0x01, 10).second, -1) << "position 0 reads 0 at the first poll";
}

TEST(SimGamePort, LatchedMeasurementGivesThePosition) {
    // The sequence the programs use: latch, start the one-shots, poll, latch.
    sim::machine pc;
    pc.state.a = {sim::stick_mode::fixed, 23, 61};
    for (auto [bit, expected] : {std::pair{0x01, 23}, std::pair{0x02, 61}}) {
        pc.write_byte(0x43, 0);
        unsigned start = pc.read_byte(0x40);
        start |= pc.read_byte(0x40) << 8;
        pc.write_byte(0x201, 0);
        while (pc.read_byte(0x201) & bit) {
        }
        pc.write_byte(0x43, 0);
        unsigned end = pc.read_byte(0x40);
        end |= pc.read_byte(0x40) << 8;
        EXPECT_EQ(((start - end) & 0xFFFF) >> 4, static_cast<unsigned>(expected));
    }
}

TEST(SimGamePort, AbsentStickNeverEndsAndNothingRunsBeforeTheFirstWrite) {
    sim::machine pc;  // A at 40 40, B absent
    EXPECT_EQ(pc.read_byte(0x201) & 0x0F, 0) << "no one-shot runs before a write";
    pc.write_byte(0x201, 0xAA);
    pc.catch_up(pc.now_ns() + 10000000);  // 10 ms
    EXPECT_EQ(pc.read_byte(0x201) & 0x0F, 0x0C) << "A has ended, B's axes run forever";
    pc.state.a.mode = sim::stick_mode::absent;
    pc.write_byte(0x201, 0);
    pc.catch_up(pc.now_ns() + 1000000000);
    EXPECT_EQ(pc.read_byte(0x201) & 0x0F, 0x0F);
}

TEST(SimGamePort, ButtonsReadZeroWhileDown) {
    struct row {
        int button;
        std::uint8_t bits;
    };
    const row rows[] = {{-1, 0xF0},
                        {sim::button_a1, 0xE0},
                        {sim::button_a2, 0xD0},
                        {sim::button_b1, 0xB0},
                        {sim::button_b2, 0x70}};
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        sim::machine pc;
        if (r.button >= 0) pc.state.button_down[r.button] = true;
        EXPECT_EQ(pc.read_byte(0x201), r.bits) << "button " << r.button;
    }
}

TEST(SimGamePort, SweepCoversTheWholeRangeWithDifferentPeriods) {
    sim::stick s{sim::stick_mode::sweep, 0, 0};
    struct row {
        u64 t_ns;
        int x, y;
    };
    // Triangle waves from 5 to 80: X over 6 s, Y over 4.3 s.
    const row rows[] = {
        {0, 5, 5},
        {2150000000ull, 58, 80},  // 5 + 75 x 2.15/3; Y at its top
        {3000000000ull, 80, 50},  // X at its top; Y on its way down, 5 + 75 x 1.3/2.15
        {6000000000ull, 5, 64},   // X back at the bottom; Y 5 + 75 x 1.7/2.15
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        EXPECT_EQ(sim::game_port::position_at(s, 0, r.t_ns), r.x) << r.t_ns << " ns";
        EXPECT_EQ(sim::game_port::position_at(s, 1, r.t_ns), r.y) << r.t_ns << " ns";
    }
    int low = 1000, high = 0;
    bool differ = false;
    for (u64 t = 0; t < 30000000000ull; t += 10000000ull) {
        int x = sim::game_port::position_at(s, 0, t), y = sim::game_port::position_at(s, 1, t);
        low = std::min({low, x, y});
        high = std::max({high, x, y});
        differ |= x != y;
    }
    EXPECT_EQ(low, 5);
    EXPECT_EQ(high, 80);
    EXPECT_TRUE(differ);
}

TEST(SimTimer, CountsDownFromTheTopAndWraps) {
    struct row {
        u64 t_ns;
        std::uint16_t count;
    };
    const row rows[] = {
        {0, 65535},
        {838, 65535},                                             // 0.9999 counts
        {839, 65534},                                             // 1.0011 counts
        {1000000, 65535 - 1193},                                  // 1 ms
        {54925000, 0},                                            // count 65535 at 54.9254 ms ...
        {54925493, 65535},                                        // ... and the wrap at 65536 counts
        {1000000000ull, 65535 - 1193182 % 65536},                 // 1 s
        {1000000000000000ull, 65535 - 1193182000000ull % 65536},  // a month: no overflow
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        sim::machine pc;
        pc.catch_up(r.t_ns);
        EXPECT_EQ(pc.timer_count(), r.count) << r.t_ns << " ns";
    }
    EXPECT_EQ(sim::timer_ticks_at(54925493), 65536u);
    EXPECT_EQ(sim::timer_ticks_at(1000000000000000ull), 1193182000000ull);
}

TEST(SimTimer, LatchHoldsTheCountForTwoReadsLowFirst) {
    sim::machine pc;
    pc.catch_up(1000000);  // count 64342 = 0xFB56
    pc.write_byte(0x43, 0x00);
    pc.catch_up(pc.now_ns() + 500000);
    EXPECT_EQ(pc.read_byte(0x40), 0x56);
    pc.catch_up(pc.now_ns() + 500000);
    EXPECT_EQ(pc.read_byte(0x40), 0xFB);
    // With the latch read out, reads give the live count's bytes again.
    std::uint16_t live = pc.timer_count();
    EXPECT_EQ(pc.read_byte(0x40), live & 0xFF);
    live = pc.timer_count();
    EXPECT_EQ(pc.read_byte(0x40), live >> 8);
    // Other control words leave the timer alone.
    pc.write_byte(0x43, 0x36);
    pc.write_byte(0x40, 0x00);
    live = pc.timer_count();
    EXPECT_EQ(pc.read_byte(0x40), live & 0xFF);
}

TEST(SimTimer, ElapsedCountAcrossTheWrap) {
    sim::machine pc;
    pc.catch_up(54925493 - 100000);  // about 119 counts before the wrap
    pc.write_byte(0x43, 0);
    unsigned start = pc.read_byte(0x40);
    start |= pc.read_byte(0x40) << 8;
    pc.catch_up(pc.now_ns() + 200000);
    pc.write_byte(0x43, 0);
    unsigned end = pc.read_byte(0x40);
    end |= pc.read_byte(0x40) << 8;
    EXPECT_LT(start, end) << "the counter passed through zero";
    unsigned elapsed = (start - end) & 0xFFFF;
    EXPECT_NEAR(elapsed, 203 * 1193182 / 1000000.0, 2);
}

}  // namespace

TEST(SimTimer, TimeAtTicksIsTheFirstMomentTheCountIsReached) {
    const sim::u64 hz = sim::machine::timer_hz;
    for (sim::u64 ticks : {sim::u64{1}, sim::u64{2}, sim::u64{640}, hz - 1, hz, hz + 1, 3600 * hz + 12345,
                           sim::u64{1} << 40}) {
        sim::u64 t = sim::time_at_ticks(ticks);
        EXPECT_EQ(sim::timer_ticks_at(t), ticks) << ticks;
        EXPECT_LT(sim::timer_ticks_at(t - 1), ticks) << ticks;
    }
}

namespace {

// A controller source whose sticks the test sets; counts its polls.
struct fake_pads final : sim::stick_source {
    bool there = true;
    sim::pad_reading left, right;
    int polls = 0;
    void poll() override { ++polls; }
    bool read(int number, sim::pad_side side, sim::pad_reading& out) override {
        if (!there || number != 2) return false;
        out = side == sim::pad_side::left ? left : right;
        return true;
    }
};

// Joystick A's X reading and the port's bits, as the programs measure them.
int measure(sim::machine& pc, std::uint8_t bit) {
    pc.write_byte(0x43, 0);
    unsigned start = pc.read_byte(0x40);
    start |= pc.read_byte(0x40) << 8;
    pc.write_byte(0x201, 0);
    for (int i = 0; i < 20000; ++i) {
        if (!(pc.read_byte(0x201) & bit)) {
            pc.write_byte(0x43, 0);
            unsigned end = pc.read_byte(0x40);
            end |= pc.read_byte(0x40) << 8;
            return static_cast<int>(((start - end) & 0xFFFF) >> 4);
        }
    }
    return 0;  // timed out
}

}  // namespace

TEST(SimGamepad, ControllerAxesMapOntoTheReadingsOfASimulatedStick) {
    struct row {
        int axis, reading;
    };
    const row rows[] = {{-32768, 5}, {-32000, 6}, {-16384, 22}, {-468, 40},  {-469, 39},  {-1, 40},
                        {0, 40},     {409, 40},   {410, 41},    {16384, 60}, {32000, 79}, {32767, 80}};
    for (const row& r : rows) EXPECT_EQ(sim::reading_of_axis(static_cast<i16>(r.axis)), r.reading) << r.axis;
    for (int v = -32768; v < 32767; ++v)
        ASSERT_LE(sim::reading_of_axis(static_cast<i16>(v)), sim::reading_of_axis(static_cast<i16>(v + 1)))
            << v;
}

TEST(SimGamepad, AGamepadStickIsSampledWhenTheOneShotsStart) {
    fake_pads pads;
    sim::machine pc;
    pc.source = &pads;
    pc.state.a = {sim::stick_mode::gamepad, 0, 0, 2, sim::pad_side::right};
    pc.state.b = {sim::stick_mode::gamepad, 0, 0, 2, sim::pad_side::left};
    pads.right = {32767, -32768, true, false};
    pads.left = {0, 16384, false, true};
    EXPECT_EQ(pc.read_byte(0x201), 0xF0) << "buttons up before the first sample";
    EXPECT_EQ(measure(pc, 0x01), 80);
    EXPECT_EQ(pads.polls, 1) << "one poll for each start of the one-shots";
    EXPECT_EQ(pc.read_byte(0x201) & 0xF0, 0x60) << "A1 and B2 down";
    // A change after the start shows at the next start only.
    pads.right.x = 0;
    pads.right.button1_down = false;
    EXPECT_EQ(pc.read_byte(0x201) & 0x10, 0);
    EXPECT_EQ(measure(pc, 0x02), 5);
    EXPECT_EQ(pc.read_byte(0x201) & 0x10, 0x10);
    EXPECT_EQ(measure(pc, 0x01), 40);
    EXPECT_EQ(measure(pc, 0x08), 60);
    EXPECT_EQ(measure(pc, 0x04), 40);

    // Unplugged: the axes never end and the buttons read up; kxsim's buttons
    // do not count for a gamepad stick.
    pads.there = false;
    pc.state.button_down[sim::button_a1] = true;
    EXPECT_EQ(measure(pc, 0x01), 0);
    EXPECT_EQ(pc.read_byte(0x201), 0xFF);
    pads.there = true;
    EXPECT_EQ(measure(pc, 0x01), 40) << "back when it comes back";

    // Without a source a gamepad stick reads as absent.
    pc.source = nullptr;
    EXPECT_EQ(measure(pc, 0x08), 0);
}
