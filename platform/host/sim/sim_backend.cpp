#include "platform/host/sim/sim_backend.h"

#include <chrono>
#include <thread>
#include <vector>

namespace host {
namespace {

constexpr u16 card_port = 0x200;

class steady_clock final : public pacing_clock {
  public:
    sim::u64 now_ns() override {
        auto t = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<sim::u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count());
    }
    void sleep_ns(sim::u64 ns) override { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }
};

}  // namespace

std::unique_ptr<pacing_clock> make_steady_clock() { return std::make_unique<steady_clock>(); }

sim_backend::sim_backend(const std::filesystem::path& state_file, std::unique_ptr<pacing_clock> clock)
    : file_(state_file), clock_(std::move(clock)), pads_(make_gamepad_source()) {
    machine_.source = pads_.get();
    {
        // Under the lock, so that the text is that of the state read.
        state_file_lock lock(file_);
        if (!lock.held())
            start_error_ = lock.error();
        else
            load_sim_state(file_, machine_.state, load_problems_, &seen_text_);
    }
    refuse_gamepads_unless_own(sim_file_is_own(file_));
    if (const std::string& refusal = gamepads_refusal(); pads_ && !refusal.empty())
        for (const sim::stick* s : {&machine_.state.a, &machine_.state.b})
            if (s->mode == sim::stick_mode::gamepad)
                load_problems_.push_back(std::string("joystick ") + (s == &machine_.state.a ? "A" : "B") +
                                         " follows game controller " + std::to_string(s->pad) + ", but " +
                                         refusal + ": it reads as unplugged");
    host_start_ns_ = clock_->now_ns();
    last_check_ns_ = 0;
    // After the load, which makes a missing folder. Its first check says
    // "maybe", so that a change made before the watch began is read then.
    watch_ = std::make_unique<sim_file_watch>(file_);
}

sim_backend::~sim_backend() { save_card_write(); }

long long sim_backend::lead_ns() {
    sim::u64 host = clock_->now_ns() - host_start_ns_;
    return static_cast<long long>(machine_.now_ns()) - static_cast<long long>(host);
}

bool sim_backend::reload_if_changed() {
    std::string text, error;
    // A file that went away, or cannot be read, keeps the state as it was
    // until the next save.
    if (read_sim_text(file_, text, error) != read_outcome::read) return false;
    if (text == seen_text_) return true;
    // What cannot be read (a hand edit half done) keeps its value.
    std::vector<std::string> problems;
    sim::pc_state state = parse_sim_state(text, problems, machine_.state);
    if (card_write_unsaved_) {
        state.register_bits = machine_.state.register_bits;
        state.has_last_write = machine_.state.has_last_write;
        state.last_write = machine_.state.last_write;
    }
    machine_.state = state;
    seen_text_ = std::move(text);
    return true;
}

void sim_backend::save_card_write() {
    if (!card_write_unsaved_) return;
    // The file as it is now, under the lock, and then only the card changed.
    state_file_lock lock(file_);
    const bool read = lock.held() && reload_if_changed();
    card_write_unsaved_ = false;
    std::string error, text = format_sim_state(machine_.state);
    if (read && text == seen_text_) return;  // the file holds it already
    if (lock.held() && save_sim_state(file_, machine_.state, error, &text)) {
        seen_text_ = std::move(text);
        return;
    }
    if (failed_saves_++ == 0) save_error_ = lock.held() ? error : lock.error();
}

void sim_backend::pace(u16 port) {
    if (card_write_unsaved_ && port != card_port) save_card_write();
    if (unclocked_accesses_ > 0) {
        --unclocked_accesses_;
        return;
    }
    sim::u64 host = clock_->now_ns() - host_start_ns_;
    if (host - last_check_ns_ >= recheck_ns) {
        last_check_ns_ = host;
        // A file that cannot be read, as when it or its folder went, is
        // looked for at every check from then on.
        if (watch_->may_have_changed(host) && !reload_if_changed()) watch_->stop();
    }
    if (machine_.interrupts_enabled()) machine_.catch_up(host);
    sim::u64 now = machine_.now_ns();
    sim::u64 lead_accesses = now > host ? (now - host) / sim::machine::access_ns : 0;
    int skip = 0;
    if (lead_accesses > 1) {
        skip = lead_accesses - 1 < static_cast<sim::u64>(accesses_per_clock_read - 1)
                   ? static_cast<int>(lead_accesses - 1)
                   : accesses_per_clock_read - 1;
    }
    // Machine time after this access and the ones that skip the clock.
    sim::u64 after = now + static_cast<sim::u64>(skip + 1) * sim::machine::access_ns;
    if (after > host + max_lead_ns) {
        const bool in_a_loop = last_wake_ns_ != 0 && host - last_wake_ns_ < max_lead_ns;
        const sim::u64 ns = after - host - (in_a_loop ? resume_lead_ns : max_lead_ns - burst_sleep_ns);
        clock_->sleep_ns(ns);
        last_wake_ns_ = host + ns;
    }
    unclocked_accesses_ = skip;
}

u16 sim_backend::read_word(u16 port) {
    before_access(port);
    return machine_.read_word(port);
}

void sim_backend::write_word(u16 port, u16 value) {
    before_access(port);
    if (port == card_port && !card_write_unsaved_) {
        // Whether the card is there now decides what the write does.
        reload_if_changed();
    }
    machine_.write_word(port, value);
    if (port == card_port) card_write_unsaved_ = true;
}

u8 sim_backend::read_byte(u16 port) {
    before_access(port);
    return machine_.read_byte(port);
}

void sim_backend::write_byte(u16 port, u8 value) {
    before_access(port);
    machine_.write_byte(port, value);
}

void sim_backend::set_interrupts(bool enabled) {
    machine_.set_interrupts(enabled);
    if (enabled) unclocked_accesses_ = 0;  // catch up at the next access
}

}  // namespace host
