// The floating-point helpers that GCC calls for float arithmetic when it
// compiles with -msoft-float: a float travels as its 4-byte bit pattern, on
// the stack as an argument and in %eax as a result (-mno-fp-ret-in-387), which
// is how a u32 travels, so the helpers take and give bit patterns.
#include "platform/dos/soft_float.h"

extern "C" {

u32 __floatsisf(i32 value) { return soft_float::from_i32(value); }
u32 __divsf3(u32 dividend, u32 divisor) { return soft_float::divide(dividend, divisor); }
i32 __fixsfsi(u32 value) { return soft_float::to_i32(value); }
}
