#include "platform/sim/pc.h"

namespace sim {
namespace {

constexpr u64 ns_per_s = 1000000000ull;
constexpr u64 counts_per_unit = 16;  // one axis unit is 16 timer counts

// The game port's axis bits: stick A X and Y, then stick B X and Y.
struct axis_line {
    int stick;  // 0 A, 1 B
    int axis;
    u8 bit;
    u64 sweep_offset_ns;  // B sweeps out of step with A, so that both show
};
constexpr axis_line axis_lines[] = {
    {0, 0, 0x01, 0},
    {0, 1, 0x02, 0},
    {1, 0, 0x04, 2100000000ull},
    {1, 1, 0x08, 1300000000ull},
};
// A1, A2, B1, B2.
constexpr u8 button_bits[4] = {0x10, 0x20, 0x40, 0x80};

const stick& stick_of(const pc_state& s, int which) { return which == 0 ? s.a : s.b; }

u16 triangle(u64 t_ns, u64 period_ns) {
    u64 half = period_ns / 2;
    u64 phase = t_ns % period_ns;
    u64 rise = phase < half ? phase : period_ns - phase;
    if (rise > half) rise = half;
    return static_cast<u16>(sweep_low + (sweep_high - sweep_low) * rise / half);
}

}  // namespace

u64 timer_ticks_at(u64 t_ns) {
    // Split at whole seconds so that the product cannot overflow.
    u64 seconds = t_ns / ns_per_s;
    u64 rest = t_ns % ns_per_s;
    return seconds * machine::timer_hz + rest * machine::timer_hz / ns_per_s;
}

u64 time_at_ticks(u64 ticks) {
    u64 seconds = ticks / machine::timer_hz;
    u64 rest = ticks % machine::timer_hz;
    return seconds * ns_per_s + (rest * ns_per_s + machine::timer_hz - 1) / machine::timer_hz;
}

u16 reading_of_axis(i16 value) {
    // Rounded to the nearest reading.
    if (value < 0) {
        unsigned below = static_cast<unsigned>(-static_cast<int>(value));  // 1 to 32768
        return static_cast<u16>(centre_reading - (below * (centre_reading - sweep_low) + 16384) / 32768);
    }
    unsigned above = static_cast<unsigned>(value);  // 0 to 32767
    return static_cast<u16>(centre_reading + (above * (sweep_high - centre_reading) + 16383) / 32767);
}

// ---- The speed card ----------------------------------------------------------

u16 speed_card::read(const pc_state& s) {
    if (!s.card_present) return 0xFFFF;
    return static_cast<u16>(0xFFF0 | ((s.register_bits ^ 8) & 15));
}

void speed_card::write(pc_state& s, u16 value) {
    s.has_last_write = true;
    s.last_write = value;
    if (s.card_present) s.register_bits = static_cast<u8>(value & 15);
}

// ---- The game port -----------------------------------------------------------

u16 game_port::position_at(const stick& s, int axis, u64 t_ns) {
    if (s.mode == stick_mode::sweep) return triangle(t_ns, axis == 0 ? sweep_period_x_ns : sweep_period_y_ns);
    return axis == 0 ? s.x : s.y;
}

game_port::sample game_port::sample_of(const stick& s, int which, u64 now_ns, stick_source* source) const {
    sample out;
    if (s.mode != stick_mode::gamepad) {
        // An absent stick's axes are told by its mode at each read.
        for (int axis = 0; axis < 2; ++axis) {
            // B sweeps out of step with A.
            u64 offset = axis_lines[which * 2 + axis].sweep_offset_ns;
            out.pos[axis] = position_at(s, axis, now_ns + offset);
        }
        return out;
    }
    pad_reading r;
    if (!source || !source->read(s.pad, s.side, r)) {
        out.present = false;
        return out;
    }
    out.pos[0] = reading_of_axis(r.x);
    out.pos[1] = reading_of_axis(r.y);
    out.button_down[0] = r.button1_down;
    out.button_down[1] = r.button2_down;
    return out;
}

void game_port::start_one_shots(const pc_state& s, u64 now_ns, stick_source* source) {
    bool any_pad = s.a.mode == stick_mode::gamepad || s.b.mode == stick_mode::gamepad;
    if (any_pad && source) source->poll();
    for (int which = 0; which < 2; ++which) {
        const stick& st = stick_of(s, which);
        const sample& sampled = samples_[which] = sample_of(st, which, now_ns, source);
        const bool seen = st.mode == stick_mode::gamepad && sampled.present;
        pad_buttons_down_[which] =
            static_cast<u8>((seen && sampled.button_down[0] ? button_bits[which * 2] : 0) |
                            (seen && sampled.button_down[1] ? button_bits[which * 2 + 1] : 0));
    }
    started_ = true;
    u64 start_ticks = timer_ticks_at(now_ns);
    for (int i = 0; i < 4; ++i) {
        const axis_line& line = axis_lines[i];
        u64 counts = u64{samples_[line.stick].pos[line.axis]} * counts_per_unit;
        // A controller missing at the write ends none of its axes.
        end_ns_[i] = samples_[line.stick].present ? time_at_ticks(start_ticks + counts) : ~u64{0};
    }
}

u8 game_port::read(const pc_state& s, u64 now_ns) const {
    // Polling loops read the port a million times a second of machine time:
    // this is kept to a few comparisons.
    u8 bits = 0;
    if (started_) {
        // An absent stick's axes never end; the others end when the timer
        // has counted their position x 16 since the write.
        bits = static_cast<u8>((now_ns < end_ns_[0] ? 0x01 : 0) | (now_ns < end_ns_[1] ? 0x02 : 0) |
                               (now_ns < end_ns_[2] ? 0x04 : 0) | (now_ns < end_ns_[3] ? 0x08 : 0) |
                               (s.a.mode == stick_mode::absent ? 0x03 : 0) |
                               (s.b.mode == stick_mode::absent ? 0x0C : 0));
    }
    // The buttons read 0 while down: a gamepad stick's as its controller was
    // last sampled, the others' from the state.
    const u8 down_a = s.a.mode == stick_mode::gamepad
                          ? pad_buttons_down_[0]
                          : static_cast<u8>((s.button_down[0] ? 0x10 : 0) | (s.button_down[1] ? 0x20 : 0));
    const u8 down_b = s.b.mode == stick_mode::gamepad
                          ? pad_buttons_down_[1]
                          : static_cast<u8>((s.button_down[2] ? 0x40 : 0) | (s.button_down[3] ? 0x80 : 0));
    return static_cast<u8>(bits | (0xF0 & ~(down_a | down_b)));
}

// ---- The interval timer ------------------------------------------------------

u16 interval_timer::count_at(u64 t_ns) { return static_cast<u16>(0xFFFF - (timer_ticks_at(t_ns) & 0xFFFF)); }

u8 interval_timer::read_data(u64 now_ns) {
    u16 count = latched_ ? latched_count_ : count_at(now_ns);
    bool high = high_next_;
    high_next_ = !high_next_;
    if (high) latched_ = false;
    return static_cast<u8>(high ? count >> 8 : count & 0xFF);
}

void interval_timer::write_control(u8 value, u64 now_ns) {
    if (value != 0x00) return;
    latched_count_ = count_at(now_ns);
    latched_ = true;
    high_next_ = false;
}

// ---- The machine and its port map --------------------------------------------

namespace {

u16 ignore_read(machine&) { return 0xFFFF; }
void ignore_write(machine&, u16) {}

constexpr machine::port_entry port_map[] = {
    {0x200, 16, [](machine& m) { return speed_card::read(m.state); },
     [](machine& m, u16 v) { speed_card::write(m.state, v); }},
    {0x201, 8, [](machine& m) -> u16 { return m.game.read(m.state, m.now_ns()); },
     [](machine& m, u16) { m.game.start_one_shots(m.state, m.now_ns(), m.source); }},
    {0x40, 8, [](machine& m) -> u16 { return m.timer.read_data(m.now_ns()); }, ignore_write},
    {0x43, 8, ignore_read, [](machine& m, u16 v) { m.timer.write_control(static_cast<u8>(v), m.now_ns()); }},
};

}  // namespace

u16 machine::access(u16 port, u8 width, bool write, u16 value) {
    u16 result = width == 16 ? 0xFFFF : 0xFF;
    for (const port_entry& e : port_map) {
        if (e.port != port || e.width != width) continue;
        if (write)
            e.write(*this, value);
        else
            result = static_cast<u16>(e.read(*this) & result);
        break;
    }
    time_ns_ += access_ns;
    return result;
}

u16 machine::read_word(u16 port) { return access(port, 16, false, 0); }
void machine::write_word(u16 port, u16 value) { access(port, 16, true, value); }
u8 machine::read_byte(u16 port) {
    // The game port straight away: the joystick polls read it a million
    // times a second of machine time.
    if (port == 0x201) {
        const u8 bits = game.read(state, time_ns_);
        time_ns_ += access_ns;
        return bits;
    }
    return static_cast<u8>(access(port, 8, false, 0));
}
void machine::write_byte(u16 port, u8 value) { access(port, 8, true, value); }

}  // namespace sim
