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
    host_start_ns_ = clock_->now_ns();
    last_check_ns_ = 0;
}

long long sim_backend::lead_ns() {
    sim::u64 host = clock_->now_ns() - host_start_ns_;
    return static_cast<long long>(machine_.now_ns()) - static_cast<long long>(host);
}

void sim_backend::reload_if_changed() {
    std::string text, error;
    // A file that went away, or cannot be read, keeps the state as it was
    // until the next save.
    if (read_sim_text(file_, text, error) != read_outcome::read || text == seen_text_) return;
    // What cannot be read (a hand edit half done) keeps its value.
    std::vector<std::string> problems;
    machine_.state = parse_sim_state(text, problems, machine_.state);
    seen_text_ = std::move(text);
}

void sim_backend::before_access() {
    if (unclocked_accesses_ > 0) {
        --unclocked_accesses_;
        return;
    }
    sim::u64 host = clock_->now_ns() - host_start_ns_;
    if (host - last_check_ns_ >= recheck_ns) {
        last_check_ns_ = host;
        reload_if_changed();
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
    if (after > host + max_lead_ns) clock_->sleep_ns(after - host - resume_lead_ns);
    unclocked_accesses_ = skip;
}

u16 sim_backend::read_word(u16 port) {
    before_access();
    return machine_.read_word(port);
}

void sim_backend::write_word(u16 port, u16 value) {
    before_access();
    if (port != card_port) {
        machine_.write_word(port, value);
        return;
    }
    // The file as it is now, under the lock, and then only the card changed.
    state_file_lock lock(file_);
    if (lock.held()) reload_if_changed();
    machine_.write_word(port, value);
    std::string error, text;
    if (lock.held() && save_sim_state(file_, machine_.state, error, &text)) {
        seen_text_ = std::move(text);
        return;
    }
    if (failed_saves_++ == 0) save_error_ = lock.held() ? error : lock.error();
}

u8 sim_backend::read_byte(u16 port) {
    before_access();
    return machine_.read_byte(port);
}

void sim_backend::write_byte(u16 port, u8 value) {
    before_access();
    machine_.write_byte(port, value);
}

void sim_backend::set_interrupts(bool enabled) {
    machine_.set_interrupts(enabled);
    if (enabled) unclocked_accesses_ = 0;  // catch up at the next access
}

}  // namespace host
