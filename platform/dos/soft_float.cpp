// Single-precision arithmetic in 32-bit integer operations only: no 64-bit
// division or multiplication, so nothing here needs a helper library.
#include "platform/dos/soft_float.h"

namespace soft_float {

namespace {

constexpr u32 fraction_mask = 0x007FFFFFu;
constexpr u32 implicit_bit = 0x00800000u;
constexpr u32 quiet_bit = 0x00400000u;
constexpr i32 exponent_bias = 127;

u32 exponent_field(u32 bits) { return (bits >> 23) & 0xFFu; }
u32 fraction_field(u32 bits) { return bits & fraction_mask; }
bool is_nan(u32 bits) { return exponent_field(bits) == 0xFFu && fraction_field(bits) != 0; }

// Rounds and packs a finite non-zero value: sign, biased exponent, and a
// significand with its leading 1 at bit 26, so that three bits (guard, round,
// and a sticky bit that is set when anything non-zero lies below) follow the
// 24 bits that are kept.
u32 round_and_pack(u32 sign, i32 exponent, u32 significand) {
    if (exponent >= 0xFF) return sign | positive_infinity;
    u32 base = 0;
    if (exponent >= 1) {
        // The leading 1 lands in the exponent field, adding the 1 that
        // `base` lacks; a carry out of the rounding raises the exponent.
        base = static_cast<u32>(exponent - 1) << 23;
    } else {
        // Below the normal range: shifted into place, keeping what falls off
        // as the sticky bit.
        const i32 shift = 1 - exponent;
        if (shift > 26) {
            significand = 1;
        } else {
            const u32 lost = significand & ((1u << shift) - 1u);
            significand = (significand >> shift) | (lost != 0 ? 1u : 0u);
        }
    }
    const u32 low = significand & 7u;
    u32 kept = significand >> 3;
    if (low > 4u || (low == 4u && (kept & 1u) != 0)) ++kept;
    return sign | (base + kept);
}

// Shifts a non-zero subnormal fraction up until its leading 1 is at bit 23;
// the exponent it then stands for is 1 - shift.
i32 normalise(u32& significand) {
    i32 exponent = 1;
    while ((significand & implicit_bit) == 0) {
        significand <<= 1;
        --exponent;
    }
    return exponent;
}

}  // namespace

u32 from_i32(i32 value) {
    if (value == 0) return 0;
    const u32 sign = value < 0 ? sign_bit : 0u;
    u32 magnitude = value < 0 ? 0u - static_cast<u32>(value) : static_cast<u32>(value);
    // Leading 1 to bit 26, what falls off kept as the sticky bit.
    i32 exponent = exponent_bias + 26;
    while ((magnitude & 0xF8000000u) != 0) {
        magnitude = (magnitude >> 1) | (magnitude & 1u);
        ++exponent;
    }
    while ((magnitude & 0x04000000u) == 0) {
        magnitude <<= 1;
        --exponent;
    }
    return round_and_pack(sign, exponent, magnitude);
}

u32 divide(u32 dividend, u32 divisor) {
    const u32 sign = (dividend ^ divisor) & sign_bit;
    if (is_nan(dividend)) return dividend | quiet_bit;
    if (is_nan(divisor)) return divisor | quiet_bit;

    const u32 exponent_a = exponent_field(dividend);
    const u32 exponent_b = exponent_field(divisor);
    u32 significand_a = fraction_field(dividend);
    u32 significand_b = fraction_field(divisor);
    const bool zero_a = exponent_a == 0 && significand_a == 0;
    const bool zero_b = exponent_b == 0 && significand_b == 0;
    if (exponent_a == 0xFFu) return exponent_b == 0xFFu ? default_nan : sign | positive_infinity;
    if (exponent_b == 0xFFu) return sign;
    if (zero_b) return zero_a ? default_nan : sign | positive_infinity;
    if (zero_a) return sign;

    i32 ea = static_cast<i32>(exponent_a);
    i32 eb = static_cast<i32>(exponent_b);
    if (ea == 0) {
        ea = normalise(significand_a);
    } else {
        significand_a |= implicit_bit;
    }
    if (eb == 0) {
        eb = normalise(significand_b);
    } else {
        significand_b |= implicit_bit;
    }

    // Both significands are in [2^23, 2^24); the dividend's is doubled when
    // smaller, so that the quotient is in [1, 2).
    i32 exponent = ea - eb + exponent_bias;
    if (significand_a < significand_b) {
        significand_a <<= 1;
        --exponent;
    }
    // 25 quotient bits by long division, 8 bits a step in 32-bit divisions
    // (the remainder stays below 2^24): the leading 1, 23 fraction bits and
    // one more; the remainder says whether anything lies beyond them.
    u32 quotient = 1;
    u32 remainder = significand_a - significand_b;
    for (int step = 0; step < 3; ++step) {
        remainder <<= 8;
        quotient = (quotient << 8) | (remainder / significand_b);
        remainder %= significand_b;
    }
    return round_and_pack(sign, exponent, (quotient << 2) | (remainder != 0 ? 1u : 0u));
}

i32 to_i32(u32 value) {
    const u32 exponent = exponent_field(value);
    if (exponent < static_cast<u32>(exponent_bias)) return 0;
    // 2^31 and above, infinities and NaN; -2^31 itself is the same pattern.
    if (exponent >= static_cast<u32>(exponent_bias + 31)) return integer_indefinite;
    const u32 significand = fraction_field(value) | implicit_bit;
    const i32 shift = static_cast<i32>(exponent) - exponent_bias;
    const u32 magnitude = shift >= 23 ? significand << (shift - 23) : significand >> (23 - shift);
    return (value & sign_bit) != 0 ? -static_cast<i32>(magnitude) : static_cast<i32>(magnitude);
}

}  // namespace soft_float
