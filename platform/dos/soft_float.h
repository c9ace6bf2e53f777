// Single-precision (IEEE 754 binary32) arithmetic in integers, for machines
// without a maths coprocessor. Values are the floats' bit patterns; every
// result is rounded to nearest, ties to even, as the hardware rounds by
// default. NaN results follow the x86 rules: a NaN operand comes back quieted
// (the dividend's when both are NaN), and an invalid operation (0 / 0,
// infinity / infinity) gives the default NaN 0xFFC00000.
#pragma once

#include "platform/types.h"

namespace soft_float {

constexpr u32 sign_bit = 0x80000000u;
constexpr u32 positive_infinity = 0x7F800000u;
constexpr u32 default_nan = 0xFFC00000u;
// What a conversion to a 32-bit integer gives for NaN, for infinities and for
// values outside the range of i32, as the x86 conversion instructions do.
constexpr i32 integer_indefinite = static_cast<i32>(0x80000000u);

// The float nearest to `value`.
u32 from_i32(i32 value);
// dividend / divisor.
u32 divide(u32 dividend, u32 divisor);
// The value truncated toward zero; integer_indefinite when it does not fit.
i32 to_i32(u32 value);

}  // namespace soft_float
