// The key decoder fed arbitrary terminal bytes at arbitrary times, after
// learning arbitrary terminal sequences for extended keys.
//
// Input: a count of learned sequences (low two bits of the first byte), each
// a length byte (0 to 7), that many bytes and a byte choosing its key; then
// pairs of a byte and a time step: a step with its top bit set only lets time
// pass (0 to 127 ms), else the byte arrives after step % 32 ms.
//
// Checks: only an Escape byte can give the key byte 27, and never as the scan
// code after a 0; every Escape sequence is settled once its wait is over.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "platform/host/terminal/key_decoder.h"

namespace {

constexpr unsigned char extended_keys[] = {71, 72, 73, 75, 77, 79,  80,  81, 82,  83,  59,  60,  61,  62, 63,
                                           64, 65, 66, 67, 68, 133, 134, 15, 115, 116, 117, 118, 119, 132};

struct output_check {
    bool after_zero = false;
    long escapes_out = 0;
    void take(host::key_decoder& d) {
        while (d.has_key()) {
            unsigned char k = d.take_key();
            if (after_zero) {
                FUZZ_CHECK(k != 27);
                after_zero = false;
            } else if (k == 0) {
                after_zero = true;
            } else if (k == 27) {
                ++escapes_out;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::key_decoder d;
    size_t i = 0;
    if (size > 0) {
        int learned = data[i++] & 3;
        for (int s = 0; s < learned && i < size; ++s) {
            size_t len = data[i++] & 7;
            if (i + len + 1 > size) break;
            std::string seq(reinterpret_cast<const char*>(data + i), len);
            i += len;
            d.add_sequence(seq, extended_keys[data[i++] % sizeof extended_keys]);
        }
    }
    output_check out;
    long now = 1000;
    long escapes_in = 0;
    for (; i + 1 < size; i += 2) {
        unsigned char byte = data[i], step = data[i + 1];
        if (step & 0x80) {
            now += step & 0x7f;
            d.elapsed(now);
        } else {
            now += step % 32;
            if (byte == 27) ++escapes_in;
            d.feed(byte, now);
        }
        out.take(d);
        long deadline = d.deadline();
        FUZZ_CHECK(deadline == -1 || deadline >= now - host::key_decoder::escape_wait_ms);
    }
    now += 10 * host::key_decoder::escape_wait_ms;
    d.elapsed(now);
    out.take(d);
    FUZZ_CHECK(d.deadline() == -1);
    FUZZ_CHECK(!out.after_zero);  // every extended key gave its scan code
    FUZZ_CHECK(out.escapes_out <= escapes_in);
    return 0;
}
