// DOS text-mode reading over a stream of raw bytes: a carriage return and
// line feed pair reads as one line feed, a carriage return followed by
// anything else (or by the end of the file) stays, and a byte 26 (Ctrl+Z)
// ends the file. Needs no C library, so any platform can use it.
#pragma once

#include "platform/types.h"

namespace platform {

struct text_decoder {
    bool has_held = false;  // a raw byte read ahead after a carriage return
    int held = 0;           // that byte, or -1 for the end of the raw stream
    bool ended = false;     // the end of the text was reached
};

// The next byte of the text (0 to 255), or -1 at its end. next_raw() gives
// the next raw byte (0 to 255) or -1 at the end of the raw stream; it is not
// called again once the text has ended.
template <class NextRaw>
int text_next(text_decoder& d, NextRaw&& next_raw) {
    if (d.ended) return -1;
    int b;
    if (d.has_held) {
        d.has_held = false;
        b = d.held;
    } else {
        b = next_raw();
    }
    if (b < 0 || b == 26) {
        d.ended = true;
        return -1;
    }
    if (b != 13) return b;
    int after = next_raw();
    if (after == 10) return 10;
    d.has_held = true;
    d.held = after;
    return 13;
}

}  // namespace platform
