// The simulated PC: the speed card at 0x200, the game port at 0x201 and
// channel 0 of the interval timer at 0x40/0x43, on a machine clock that
// advances 1 microsecond per port access.
//
// The machine is deterministic: its time moves only through port accesses
// and through catch_up(). An access sees the devices as they stand at
// now_ns() and then moves machine time on by access_ns. The Linux platform
// paces it against the host clock; tests drive it unpaced.
//
// Port map:
//   0x200 word  the card: present, a write keeps the low four bits and a read
//               gives them with bit 3 flipped and 0xFFF0 above; absent, reads
//               0xFFFF and a write leaves the register alone. Every word
//               write is recorded in last_write, card present or not.
//   0x201 byte  the game port: a write starts the four one-shots; an axis bit
//               reads 1 until position x 16 timer counts after the write (an
//               absent stick's axes never end; before any write they read 0);
//               bits 0x10 to 0x80 are buttons A1 A2 B1 B2, 0 while down.
//   0x43  byte  timer control: 0x00 latches channel 0 (a new latch restarts
//               at the low byte); other commands are ignored.
//   0x40  byte  timer channel 0: the latched low then high byte; without a
//               latch, the live count's low and high bytes alternately.
// Every other port, and a width a device does not answer to, reads all ones
// and ignores writes.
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

// A sweeping stick runs a triangle wave between these readings, X and Y with
// different periods so that a demo covers the whole area.
constexpr u16 sweep_low = 5;
constexpr u16 sweep_high = 80;
constexpr u64 sweep_period_x_ns = 6000000000ull;
constexpr u64 sweep_period_y_ns = 4300000000ull;

// Whole timer counts (1,193,182 Hz) from machine time 0 to machine time t.
u64 timer_ticks_at(u64 t_ns);
// The first machine time at which timer_ticks_at reaches `ticks`.
u64 time_at_ticks(u64 ticks);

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
    // Where a stick's axis (0 X, 1 Y) stands at the current machine time.
    u16 axis_position(const stick& s, int axis) const;
    // Where it stands at machine time t (a sweeping stick moves with time).
    static u16 position_at(const stick& s, int axis, u64 t_ns);

  private:
    u8 game_port_bits() const;
    u8 timer_data();

    u64 time_ns_ = 0;
    bool interrupts_enabled_ = true;
    u64 oneshot_start_ns_ = 0;
    bool oneshot_started_ = false;
    u64 oneshot_end_ns_[4] = {0, 0, 0, 0};  // when each axis bit falls; set by the write
    u16 latched_count_ = 0;
    bool latched_ = false;
    bool latch_high_next_ = false;
};

}  // namespace sim
