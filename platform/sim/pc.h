// The simulated PC: the speed card at 0x200, the game port at 0x201 and
// channel 0 of the interval timer at 0x40/0x43, on a machine clock that
// advances 1 microsecond per port access.
//
// The machine is deterministic: its time moves only through port accesses
// and through catch_up(). An access sees the devices as they stand at
// now_ns() and then moves machine time on by access_ns. The Linux platform
// paces it against the host clock; tests drive it unpaced.
//
// Port map (the table port_map in pc.cpp maps each port to its device):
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

// gamepad: the stick follows one stick of a game controller on the host
// (see stick_source).
enum class stick_mode : u8 { absent, fixed, sweep, gamepad };

enum class pad_side : u8 { left, right };

// Game controllers are numbered from 1.
constexpr int max_pad_number = 99;

struct stick {
    stick_mode mode = stick_mode::fixed;
    u16 x = 40;  // the reading each axis produces, in units of 16 timer counts
    u16 y = 40;
    u8 pad = 1;  // gamepad: which controller, and which of its sticks
    pad_side side = pad_side::left;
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
constexpr u16 centre_reading = 40;
constexpr u64 sweep_period_x_ns = 6000000000ull;
constexpr u64 sweep_period_y_ns = 4300000000ull;

// Whole timer counts (1,193,182 Hz) from machine time 0 to machine time t.
u64 timer_ticks_at(u64 t_ns);
// The first machine time at which timer_ticks_at reaches `ticks`.
u64 time_at_ticks(u64 ticks);

// One stick of a game controller as the host sees it: axes from -32768
// (left, up) to 32767 (right, down), and its two buttons.
struct pad_reading {
    i16 x = 0;
    i16 y = 0;
    bool button1_down = false;
    bool button2_down = false;
};

// A controller axis as a stick reading: -32768 reads 5, 0 reads 40 (a centred
// stick) and 32767 reads 80, each half linear.
u16 reading_of_axis(i16 value);

// Where sticks in gamepad mode take their positions and buttons from (the
// host's game controllers). The game port asks it whenever it starts its
// one-shots.
class stick_source {
  public:
    virtual ~stick_source() = default;
    // Brings the controllers' state up to date, once per start of the one-shots.
    virtual void poll() = 0;
    // Controller `number` (from 1), one of its sticks; false while there is no
    // such controller.
    virtual bool read(int number, pad_side side, pad_reading& out) = 0;
};

// The speed card at 0x200, on word accesses. Its register is part of the
// state file's state.
class speed_card {
  public:
    static u16 read(const pc_state& s);
    static void write(pc_state& s, u16 value);
};

// The game port at 0x201, on byte accesses: the buttons and the four axis
// one-shots, with what it sampled of the sticks at the last start.
class game_port {
  public:
    u8 read(const pc_state& s, u64 now_ns) const;
    // A write: starts the one-shots, sampling each stick (a gamepad stick
    // through source; without one it reads absent).
    void start_one_shots(const pc_state& s, u64 now_ns, stick_source* source);

    // Where a fixed or sweeping stick's axis (0 X, 1 Y) stands at machine
    // time t (a sweeping stick moves with time). A gamepad stick's position
    // comes from its controller at each start of the one-shots.
    static u16 position_at(const stick& s, int axis, u64 t_ns);

  private:
    // What a stick was at the last start of the one-shots.
    struct sample {
        bool present = true;  // false: a gamepad stick's controller was missing
        u16 pos[2] = {centre_reading, centre_reading};
        bool button_down[2] = {false, false};  // gamepad sticks only
    };
    sample sample_of(const stick& s, int which, u64 now_ns, stick_source* source) const;

    bool started_ = false;
    u64 end_ns_[4] = {0, 0, 0, 0};  // when each axis bit falls; set by the write
    sample samples_[2];
    // A gamepad stick's buttons as sampled at the last start, as the port's
    // bits that read 0 (none before the first sample, nor while the
    // controller is missing or the stick was not a gamepad stick then).
    u8 pad_buttons_down_[2] = {0, 0};
};

// Channel 0 of the interval timer: its data port 0x40 and control port 0x43.
class interval_timer {
  public:
    // The count at machine time t.
    static u16 count_at(u64 t_ns);
    u8 read_data(u64 now_ns);
    void write_control(u8 value, u64 now_ns);

  private:
    u16 latched_count_ = 0;
    bool latched_ = false;
    bool high_next_ = false;
};

class machine {
  public:
    static constexpr u64 access_ns = 1000;  // every port access takes 1 us
    static constexpr u64 timer_hz = 1193182;

    pc_state state;  // the card's register lives here, with the rest of the state file
    game_port game;
    interval_timer timer;
    // Where gamepad sticks are read from; none: they read absent. Not owned.
    stick_source* source = nullptr;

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
    u16 timer_count() const { return interval_timer::count_at(time_ns_); }

    // One port of the map: its width, and what a read and a write do there.
    struct port_entry {
        u16 port;
        u8 width;  // 8 or 16
        u16 (*read)(machine&);
        void (*write)(machine&, u16 value);
    };

  private:
    u16 access(u16 port, u8 width, bool write, u16 value);

    u64 time_ns_ = 0;
    bool interrupts_enabled_ = true;
};

}  // namespace sim
