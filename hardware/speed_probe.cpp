#include "hardware/speed_probe.h"

#include "hardware/port_access.h"
#include "hardware/timer.h"

namespace {

constexpr u16 busy_loop_iterations = 1023;

// Lower bounds of the elapsed-count bands, from level 1 downwards: level k
// takes the counts from band_floor[k - 1] up to the floor of level k - 1.
// Counts below the last floor give the fastest level.
constexpr u16 band_floor[] = {2100, 2025, 1890, 1755, 1620, 1485, 1350, 1215,
                              1080, 945,  810,  675,  540,  405,  270};
constexpr int band_count = sizeof band_floor / sizeof band_floor[0];
constexpr i16 fastest_level = band_count + 1;

// The busy loop: one decrement-and-branch instruction per iteration, no memory
// and no port access. The asm keeps any optimiser from removing or shortening
// it.
inline void busy_loop() {
#if defined(__i386__) || defined(__x86_64__)
    // `loop` decrements (e/r)cx and branches while it is not zero. The count
    // is held in a register of the machine's word size, so the whole of the
    // counter register is set, whichever width `loop` uses (cx or ecx in
    // 16-bit code).
    unsigned long count = busy_loop_iterations;
    asm volatile("1:\n\tloop 1b" : "+c"(count));
#else
    unsigned long count = busy_loop_iterations;
    do {
        asm volatile("" : "+r"(count));
    } while (--count != 0);
#endif
}

}  // namespace

i16 level_for_elapsed(u16 elapsed) {
    for (int i = 0; i < band_count; ++i)
        if (elapsed >= band_floor[i]) return static_cast<i16>(i + 1);
    return fastest_level;
}

i16 probe_speed() {
    disable_interrupts();
    u16 start = latch_timer();
    busy_loop();
    u16 end = latch_timer();
    u16 elapsed = elapsed_count(start, end);
    enable_interrupts();
    probe.probe_level = level_for_elapsed(elapsed);
    return probe.probe_level;
}
