// The simulated PC: the speed card at 0x200, the game port at 0x201 and
// channel 0 of the interval timer at 0x40/0x43, on a machine clock that
// advances 1 microsecond per port access.
//
// The machine is deterministic: its time moves only through port accesses
// and through catch_up(). The Linux platform paces it against the host clock;
// tests drive it unpaced.
#pragma once

#include "platform/types.h"

namespace sim {

using u64 = __UINT64_TYPE__;

enum class stick_mode : u8 { absent, fixed, sweep };

struct stick {
    stick_mode mode = stick_mode::fixed;
    u16 x = 40;  // the reading each axis produces, in units of 16 timer counts
    u16 y = 40;
};

enum button : u8 { button_a1, button_a2, button_b1, button_b2 };

// Everything that a state file holds.
struct pc_state {
    bool card_present = true;
    u8 register_bits = 7;  // low four bits last written (7 is level 1)
    bool has_last_write = false;
    u16 last_write = 0;
    stick a{stick_mode::fixed, 40, 40};
    stick b{stick_mode::absent, 40, 40};
    bool button_down[4] = {false, false, false, false};

    // The level the register holds, 1 to 16.
    int level() const { return ((register_bits ^ 7) & 15) + 1; }
    void set_level(int level) { register_bits = static_cast<u8>(((level - 1) ^ 7) & 15); }
};

class machine {
public:
    static constexpr u64 access_ns = 1000;  // every port access takes 1 us
    static constexpr u64 timer_hz = 1193182;

    pc_state state;

    u64 now_ns() const { return time_ns_; }
    // Moves machine time forward to at least t (never backwards).
    void catch_up(u64 t) {
        if (t > time_ns_) time_ns_ = t;
    }
    bool interrupts_enabled() const { return interrupts_enabled_; }
    void set_interrupts(bool enabled) { interrupts_enabled_ = enabled; }

    u16 read_word(u16 port);
    void write_word(u16 port, u16 value);
    u8 read_byte(u16 port);
    void write_byte(u16 port, u8 value);

    // The count of timer channel 0 at the current machine time.
    u16 timer_count() const;
    // Where a stick's axis stands at the current machine time (sweep moves).
    u16 axis_position(const stick& s, int axis) const;

private:
    u64 time_ns_ = 0;
    bool interrupts_enabled_ = true;
    u64 oneshot_start_ns_ = 0;
    bool oneshot_started_ = false;
    u16 latched_count_ = 0;
    bool latched_ = false;
    bool latch_high_next_ = false;
};

}  // namespace sim
