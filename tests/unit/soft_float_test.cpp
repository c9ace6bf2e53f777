// The DOS build's software floats against this machine's own (SSE, IEEE 754
// single precision, round to nearest even): the centred joystick plot over
// every input it can be given, and the edge cases of division and conversion.
#include "platform/dos/soft_float.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define KX_X86_FLOATS 1
#endif

#include "setup/joystick_test.h"
#include "tests/support/table_case.h"

namespace {

u32 bits_of(float f) { return std::bit_cast<u32>(f); }
float float_of(u32 bits) { return std::bit_cast<float>(bits); }

// The hardware's results, computed at run time (never folded by the
// compiler, whose NaNs need not be the machine's).
[[gnu::noinline]] float hardware_divide(float a, float b) {
    volatile float x = a;
    volatile float y = b;
    return x / y;
}

[[gnu::noinline]] float hardware_from_int(i32 v) {
    volatile i32 x = v;
    return static_cast<float>(x);
}

// What the x86 conversion gives, also for values a C++ cast may not convert.
i32 hardware_truncate(float f) {
#ifdef KX_X86_FLOATS
    return _mm_cvtt_ss2si(_mm_set_ss(f));
#else
    if (std::isnan(f) || f >= 2147483648.0f || f < -2147483648.0f) return soft_float::integer_indefinite;
    return static_cast<i32>(f);
#endif
}

// The same bit pattern; off x86, where NaNs are made differently, any NaN
// matches any NaN.
bool same_float(u32 soft, float hard) {
#ifndef KX_X86_FLOATS
    if (std::isnan(hard)) return std::isnan(float_of(soft));
#endif
    return soft == bits_of(hard);
}

std::string hex(u32 bits) {
    std::ostringstream out;
    out << "0x" << std::hex << bits;
    return out.str();
}

}  // namespace

// The centred plot divides a difference by a scale: scale = half / 24 (X) or
// half / 6 (Y), offset = difference / scale, then truncates the offset. What
// reaches it:
// - readings are 1 to 4095: an axis count is the elapsed timer count shifted
//   right by 4, and the test loop plots only readings of at least 1;
// - a recorded minimum is 1 to 900, as the range plot's minimum starts at 900
//   and takes only plotted readings; a recorded maximum is at most 4095;
// - a half-range is 1 to 2047: (maximum - minimum) / 2 with the width at
//   least 2, and for a half h the minimum is at most min(900, 4095 - 2h);
// - the difference is reading - minimum - half, every value from
//   1 - (highest minimum for h) - h to 4095 - 1 - h.
// Every (half, difference) pair of both axes is compared.
TEST(SoftFloat, CentredPlotMatchesTheHardwareOverEveryInput) {
    constexpr i32 highest_reading = 0xFFFF >> 4;
    constexpr i32 lowest_reading = 1;
    const i32 highest_minimum = range_plot_state{}.work_min_x;
    ASSERT_EQ(highest_minimum, range_plot_state{}.work_min_y);

    struct axis {
        const char* name;
        float columns_per_half;
    };
    const axis axes[] = {{"x", 24.0f}, {"y", 6.0f}};

    long long cases = 0, mismatches = 0;
    std::string first_mismatch;
    auto mismatch = [&](const char* axis_name, i32 half, i32 difference, const char* what, u32 soft,
                        u32 hard) {
        if (mismatches++ == 0) {
            std::ostringstream out;
            out << axis_name << " half " << half << " difference " << difference << ": " << what << " soft "
                << hex(soft) << " hardware " << hex(hard);
            first_mismatch = out.str();
        }
    };

    for (const axis& a : axes) {
        const u32 divisor = bits_of(a.columns_per_half);
        for (i32 half = 1; 2 * half <= highest_reading - lowest_reading; ++half) {
            const i16 half16 = static_cast<i16>(half);
            const float hard_scale = static_cast<float>(half16) / a.columns_per_half;
            const u32 soft_scale = soft_float::divide(soft_float::from_i32(half16), divisor);
            if (soft_scale != bits_of(hard_scale))
                mismatch(a.name, half, 0, "scale", soft_scale, bits_of(hard_scale));

            const i32 lowest_difference =
                lowest_reading - std::min(highest_minimum, highest_reading - 2 * half) - half;
            const i32 highest_difference = highest_reading - lowest_reading - half;
            for (i32 d = lowest_difference; d <= highest_difference; ++d) {
                ++cases;
                const float hard_offset = static_cast<float>(d) / hard_scale;
                const i32 hard_step = static_cast<i32>(hard_offset);
                const u32 soft_offset = soft_float::divide(soft_float::from_i32(d), soft_scale);
                const i32 soft_step = soft_float::to_i32(soft_offset);
                if (soft_offset != bits_of(hard_offset))
                    mismatch(a.name, half, d, "offset", soft_offset, bits_of(hard_offset));
                if (soft_step != hard_step)
                    mismatch(a.name, half, d, "column/row step", static_cast<u32>(soft_step),
                             static_cast<u32>(hard_step));
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "of " << cases << " cases; first: " << first_mismatch;
}

TEST(SoftFloat, DivisionEdgeCasesMatchTheHardware) {
    constexpr u32 min_subnormal = 0x00000001, max_subnormal = 0x007FFFFF, min_normal = 0x00800000;
    constexpr u32 max_normal = 0x7F7FFFFF, inf = 0x7F800000, neg = 0x80000000;
    constexpr u32 one = 0x3F800000, two = 0x40000000, three = 0x40400000, half = 0x3F000000;
    constexpr u32 quiet_nan = 0x7FC00000, nan_payload = 0x7FC12345, signalling_nan = 0x7F800001;
    struct row {
        u32 dividend, divisor;
        const char* what;
    };
    const row rows[] = {
        {0, three, "+0 / 3"},
        {neg, three, "-0 / 3"},
        {0, neg | three, "+0 / -3"},
        {one, 0, "1 / +0"},
        {one, neg, "1 / -0"},
        {neg | one, 0, "-1 / +0"},
        {0, 0, "0 / 0"},
        {neg, 0, "-0 / +0"},
        {inf, two, "inf / 2"},
        {neg | inf, two, "-inf / 2"},
        {inf, neg, "inf / -0"},
        {two, inf, "2 / inf"},
        {two, neg | inf, "2 / -inf"},
        {0, inf, "0 / inf"},
        {inf, inf, "inf / inf"},
        {neg | inf, inf, "-inf / inf"},
        {quiet_nan, one, "NaN / 1"},
        {one, nan_payload, "1 / NaN with payload"},
        {signalling_nan, one, "signalling NaN / 1 (quieted)"},
        {one, neg | signalling_nan, "1 / negative signalling NaN"},
        {nan_payload, neg | quiet_nan, "NaN / NaN: the dividend's"},
        {neg | nan_payload, inf, "-NaN / inf"},
        {0, quiet_nan, "0 / NaN"},
        {one, three, "1 / 3 rounds down"},
        {two, three, "2 / 3 rounds up"},
        {0x3F800001, 0x3F7FFFFF, "just above 1 / just below 1"},
        {0x3F7FFFFF, 0x3F800001, "just below 1 / just above 1"},
        {0x4B7FFFFF, 0x4B7FFFFE, "16777215 / 16777214"},
        {max_normal, max_normal, "max / max"},
        {max_normal, half, "max / 0.5 overflows"},
        {max_normal, 0x3F7FFFFF, "max / just below 1 overflows"},
        {max_normal, 0x3F800001, "max / just above 1"},
        {max_normal, min_subnormal, "max / smallest subnormal overflows"},
        {one, min_subnormal, "1 / smallest subnormal overflows"},
        {one, max_normal, "1 / max: subnormal"},
        {min_normal, two, "smallest normal / 2: subnormal"},
        {min_normal, three, "smallest normal / 3"},
        {min_subnormal, two, "smallest subnormal / 2: tie to even 0"},
        {0x00000003, two, "3 subnormal units / 2: tie to even 2"},
        {0x00000005, two, "5 subnormal units / 2: tie to even 2"},
        {min_subnormal, 0x3FC00000, "smallest subnormal / 1.5 rounds up"},
        {min_subnormal, three, "smallest subnormal / 3 rounds to 0"},
        {neg | min_subnormal, three, "-smallest subnormal / 3 rounds to -0"},
        {0x00FFFFFF, two, "below 2 * smallest normal / 2: tie rounds up to normal"},
        {max_subnormal, one, "largest subnormal / 1"},
        {max_subnormal, half, "largest subnormal / 0.5: normal"},
        {0x00000003, min_subnormal, "subnormal / subnormal"},
        {min_subnormal, max_subnormal, "subnormal / subnormal below 1"},
        {max_subnormal, max_normal, "subnormal / max rounds to 0"},
        {0x33800000, 0x7E800000, "2^-24 / 2^126, half the smallest subnormal: tie to 0"},
        {0x33800001, 0x7E800000, "just above half the smallest subnormal: rounds up"},
        {0xC1200000, 0x40E00000, "-10 / 7"},
    };
    for (const row& r : rows) {
        TABLE_CASE(rows, r);
        const float hard = hardware_divide(float_of(r.dividend), float_of(r.divisor));
        const u32 soft = soft_float::divide(r.dividend, r.divisor);
        EXPECT_TRUE(same_float(soft, hard))
            << r.what << ": soft " << hex(soft) << " hardware " << hex(bits_of(hard));
    }
}

TEST(SoftFloat, ConversionEdgeCasesMatchTheHardware) {
    struct from_row {
        i32 value;
        const char* what;
    };
    const from_row from_rows[] = {
        {0, "0"},
        {1, "1"},
        {-1, "-1"},
        {16777215, "2^24 - 1, exact"},
        {16777217, "2^24 + 1: tie to even, down"},
        {16777219, "2^24 + 3: tie to even, up"},
        {-16777217, "-(2^24 + 1)"},
        {33554435, "2^25 + 3: above the tie, up"},
        {std::numeric_limits<i32>::max(), "INT_MAX rounds up to 2^31"},
        {std::numeric_limits<i32>::min(), "INT_MIN"},
        {std::numeric_limits<i32>::min() + 1, "INT_MIN + 1"},
        {2147483584, "2^31 - 64: tie to even, up to 2^31"},
        {2147483583, "2^31 - 65: down"},
    };
    for (const from_row& r : from_rows) {
        TABLE_CASE(from_rows, r);
        const float hard = hardware_from_int(r.value);
        const u32 soft = soft_float::from_i32(r.value);
        EXPECT_EQ(soft, bits_of(hard))
            << r.what << ": soft " << hex(soft) << " hardware " << hex(bits_of(hard));
    }

    struct to_row {
        u32 bits;
        i32 expected;
        const char* what;
    };
    constexpr i32 indefinite = soft_float::integer_indefinite;
    const to_row to_rows[] = {
        {0x00000000, 0, "+0"},
        {0x80000000, 0, "-0"},
        {0x00000001, 0, "subnormal"},
        {0x3F7FFFFF, 0, "just below 1"},
        {0xBF7FFFFF, 0, "just above -1"},
        {0x3F800000, 1, "1"},
        {0xBFC00000, -1, "-1.5 toward zero"},
        {0x40200000, 2, "2.5"},
        {0xC03FFFFF, -2, "just above -3"},
        {0x4AFFFFFF, 8388607, "8388607.5"},
        {0x4B7FFFFF, 16777215, "16777215"},
        {0x4EFFFFFF, 2147483520, "largest float below 2^31"},
        {0x4F000000, indefinite, "2^31 does not fit"},
        {0xCF000000, std::numeric_limits<i32>::min(), "-2^31 fits"},
        {0xCF000001, indefinite, "below -2^31"},
        {0x7F7FFFFF, indefinite, "largest float"},
        {0x7F800000, indefinite, "+inf"},
        {0xFF800000, indefinite, "-inf"},
        {0x7FC00000, indefinite, "NaN"},
        {0xFFC00001, indefinite, "-NaN"},
    };
    for (const to_row& r : to_rows) {
        TABLE_CASE(to_rows, r);
        EXPECT_EQ(soft_float::to_i32(r.bits), r.expected) << r.what;
        EXPECT_EQ(hardware_truncate(float_of(r.bits)), r.expected) << r.what << " (hardware)";
    }
}

// Bit patterns drawn evenly from all of them, so that every class (zeros,
// subnormals, normals, infinities, NaNs) and every exponent distance turns up.
TEST(SoftFloat, RandomOperandsMatchTheHardware) {
    std::mt19937 random(20261220);
    std::uniform_int_distribution<u32> any;
    std::uniform_int_distribution<i32> any_int(std::numeric_limits<i32>::min(),
                                               std::numeric_limits<i32>::max());
    int wrong_divisions = 0, wrong_from = 0, wrong_to = 0;
    std::string first;
    for (int i = 0; i < 200000; ++i) {
        const u32 a = any(random), b = any(random);
        // Half of the pairs with exponents close together, where the
        // quotient stays in the normal range.
        const u32 divisor = i % 2 == 0 ? b : (b & 0x807FFFFFu) | (a & 0x7F800000u);
        const u32 soft = soft_float::divide(a, divisor);
        const float hard = hardware_divide(float_of(a), float_of(divisor));
        if (!same_float(soft, hard) && wrong_divisions++ == 0)
            first = hex(a) + " / " + hex(divisor) + ": soft " + hex(soft) + " hardware " + hex(bits_of(hard));

        const i32 v = any_int(random) >> (i % 31);
        if (soft_float::from_i32(v) != bits_of(hardware_from_int(v))) ++wrong_from;
        // Half of the conversions from around the range of i32.
        const u32 t = i % 2 == 0 ? a : (a & 0x807FFFFFu) | ((118u + static_cast<u32>(i) % 44u) << 23);
        if (soft_float::to_i32(t) != hardware_truncate(float_of(t))) ++wrong_to;
    }
    EXPECT_EQ(wrong_divisions, 0) << first;
    EXPECT_EQ(wrong_from, 0);
    EXPECT_EQ(wrong_to, 0);
}
