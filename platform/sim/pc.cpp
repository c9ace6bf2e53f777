#include "platform/sim/pc.h"

namespace sim {
namespace {

constexpr u16 card_port = 0x200;
constexpr u16 game_port = 0x201;
constexpr u16 timer_data_port = 0x40;
constexpr u16 timer_control_port = 0x43;
constexpr u64 ns_per_s = 1000000000ull;
constexpr u64 counts_per_unit = 16;  // one axis unit is 16 timer counts

// The game port's axis bits: stick A X and Y, then stick B X and Y.
struct axis_line {
    stick pc_state::*which;
    int axis;
    u8 bit;
    u64 sweep_offset_ns;  // B sweeps out of step with A, so that both show
};
constexpr axis_line axis_lines[] = {
    {&pc_state::a, 0, 0x01, 0},
    {&pc_state::a, 1, 0x02, 0},
    {&pc_state::b, 0, 0x04, 2100000000ull},
    {&pc_state::b, 1, 0x08, 1300000000ull},
};
constexpr u8 button_bits[4] = {0x10, 0x20, 0x40, 0x80};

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

u16 machine::timer_count() const { return static_cast<u16>(0xFFFF - (timer_ticks_at(time_ns_) & 0xFFFF)); }

u16 machine::position_at(const stick& s, int axis, u64 t_ns) {
    if (s.mode == stick_mode::sweep) return triangle(t_ns, axis == 0 ? sweep_period_x_ns : sweep_period_y_ns);
    return axis == 0 ? s.x : s.y;
}

u16 machine::axis_position(const stick& s, int axis) const { return position_at(s, axis, time_ns_); }

u8 machine::game_port_bits() const {
    u8 bits = 0;
    if (oneshot_started_) {
        for (int i = 0; i < 4; ++i) {
            // An absent stick's axes never end; the others end when the timer
            // has counted their position x 16 since the write.
            if ((state.*axis_lines[i].which).mode == stick_mode::absent || time_ns_ < oneshot_end_ns_[i])
                bits |= axis_lines[i].bit;
        }
    }
    for (int i = 0; i < 4; ++i)
        if (!state.button_down[i]) bits |= button_bits[i];
    return bits;
}

u8 machine::timer_data() {
    u16 count = latched_ ? latched_count_ : timer_count();
    bool high = latch_high_next_;
    latch_high_next_ = !latch_high_next_;
    if (high) latched_ = false;
    return static_cast<u8>(high ? count >> 8 : count & 0xFF);
}

u16 machine::read_word(u16 port) {
    u16 value = 0xFFFF;
    if (port == card_port && state.card_present)
        value = static_cast<u16>(0xFFF0 | ((state.register_bits ^ 8) & 15));
    time_ns_ += access_ns;
    return value;
}

void machine::write_word(u16 port, u16 value) {
    if (port == card_port) {
        state.has_last_write = true;
        state.last_write = value;
        if (state.card_present) state.register_bits = static_cast<u8>(value & 15);
    }
    time_ns_ += access_ns;
}

u8 machine::read_byte(u16 port) {
    u8 value = 0xFF;
    if (port == game_port) value = game_port_bits();
    if (port == timer_data_port) value = timer_data();
    time_ns_ += access_ns;
    return value;
}

void machine::write_byte(u16 port, u8 value) {
    if (port == game_port) {
        oneshot_start_ns_ = time_ns_;
        oneshot_started_ = true;
        u64 start_ticks = timer_ticks_at(time_ns_);
        for (int i = 0; i < 4; ++i) {
            const axis_line& line = axis_lines[i];
            u64 counts = u64{position_at(state.*line.which, line.axis, time_ns_ + line.sweep_offset_ns)} *
                         counts_per_unit;
            oneshot_end_ns_[i] = time_at_ticks(start_ticks + counts);
        }
    }
    if (port == timer_control_port && value == 0x00) {
        latched_count_ = timer_count();
        latched_ = true;
        latch_high_next_ = false;
    }
    time_ns_ += access_ns;
}

}  // namespace sim
