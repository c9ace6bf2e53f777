// The simulated PC as the Linux programs use it: the machine of
// platform/sim/pc.h kept in a state file and paced by the host clock.
//
// Pacing: machine time never runs ahead of host time by more than max_lead_ns,
// and while interrupts are enabled it catches up with host time before each
// access, so it never falls behind. An access that would lead by more sleeps:
// in a loop that keeps the machine at its lead (another sleep less than
// max_lead_ns ago), until the lead is back at resume_lead_ns, close to none,
// so that a polling loop sleeps about 125 times a second; otherwise, as when a
// burst of accesses (the joystick reading of the status screen) takes a little
// more than the lead, only until it is burst_sleep_ns under the bound, so that
// the burst waits no longer than it must. While interrupts are disabled, machine
// time moves by the accesses alone, so a timed measurement is exact whatever
// the host's scheduler does.
//
// Reading the host clock costs more than the rest of an access, so while the
// machine leads the host by more than the next few accesses take, those
// accesses skip it (at most accesses_per_clock_read - 1 in a row): the machine
// cannot fall behind in between unless the host stalls for longer than the
// lead, and the next clock read catches up. The lead bound counts them in.
//
// Gamepad sticks read the host's game controllers (gamepad_source.h), which
// are opened when a stick first follows one.
//
// The state file: checked at most every recheck_ns of host time, read again
// when its watch (sim_file_watch.h) says it may have changed (at once when
// inotify hears of it, else within the watch's look_ns), and taken in when
// its text differs from the text the program last read or wrote, so that
// kxsim reaches a running program. Whether it changed is told by the text,
// not by the time stamps: on a file system with one-second times and quickly
// reused inode numbers (ext2), a change can leave the name, size and time as
// they were (inotify hears of it all the same). The check takes no lock (a
// save renames a whole file into place, so a reader sees one whole version)
// and so never waits behind kxsim.
//
// A word write to the card's port is saved under the lock, over the file as
// it is then: only the register and last_write change, so nothing else in it
// is lost. The save waits for the next access to another port, for settle()
// (before the program waits for a key or runs another program) or for the
// end: a card write that follows another one at once, as when the card's
// presence is tested and its register put back, makes one save, and none
// when the file already holds the result.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/ports/port_backend.h"
#include "platform/host/sim/gamepad_source.h"
#include "platform/host/sim/sim_file_watch.h"
#include "platform/host/sim/sim_state_file.h"
#include "platform/sim/pc.h"

namespace host {

// Where the backend reads host time and how it waits; a test gives a fake.
class pacing_clock {
  public:
    virtual ~pacing_clock() = default;
    virtual sim::u64 now_ns() = 0;  // monotonic
    virtual void sleep_ns(sim::u64 ns) = 0;
};
// std::chrono::steady_clock and a real sleep.
std::unique_ptr<pacing_clock> make_steady_clock();

class sim_backend final : public port_backend {
  public:
    static constexpr sim::u64 max_lead_ns = 8000000;
    static constexpr sim::u64 resume_lead_ns = 50000;
    static constexpr sim::u64 burst_sleep_ns = 2000000;
    static constexpr sim::u64 recheck_ns = 50000000;
    static constexpr int accesses_per_clock_read = 64;

    sim_backend(const std::filesystem::path& state_file, std::unique_ptr<pacing_clock> clock);
    ~sim_backend() override;

    u16 read_word(u16 port) override;
    void write_word(u16 port, u16 value) override;
    u8 read_byte(u16 port) override;
    void write_byte(u16 port, u8 value) override;
    void set_interrupts(bool enabled) override;
    void settle() override { save_card_write(); }

    const sim::machine& machine() const { return machine_; }
    // What could not be read of the state file at start (defaults stand in).
    const std::vector<std::string>& load_problems() const { return load_problems_; }
    // Whether changes to the state file are heard of (inotify), rather than
    // only seen by looking at the file.
    bool watches_file() const { return watch_->watching(); }
    // Why the simulated PC cannot be used (its lock stays held, or the lock
    // file cannot be used); empty when it can.
    const std::string& start_error() const { return start_error_; }
    // Why the first card write that could not be saved in the state file
    // failed, and how many failed; the machine keeps the value meanwhile.
    const std::string& save_error() const { return save_error_; }
    int failed_saves() const { return failed_saves_; }
    // Machine time minus host time since the backend started (may be < 0).
    long long lead_ns();

  private:
    // Before each access: the clock, the pacing and the state file. Most
    // accesses only count down the ones that skip the clock (inline: a
    // polling loop makes a million accesses a second).
    void before_access(u16 port) {
        if (unclocked_accesses_ > 0 && !card_write_unsaved_) {
            --unclocked_accesses_;
            return;
        }
        pace(port);
    }
    void pace(u16 port);
    // Takes in the file's text when it changed; false when it could not be
    // read. A card write not yet saved keeps the register and last_write.
    bool reload_if_changed();
    void save_card_write();

    std::filesystem::path file_;
    std::unique_ptr<pacing_clock> clock_;
    std::unique_ptr<gamepad_source> pads_;   // gamepad sticks; none without SDL2
    std::unique_ptr<sim_file_watch> watch_;  // made once the folder is there
    sim::machine machine_;
    sim::u64 host_start_ns_ = 0;
    sim::u64 last_check_ns_ = 0;
    sim::u64 last_wake_ns_ = 0;   // host time at the end of the last sleep; 0: none yet
    int unclocked_accesses_ = 0;  // accesses left that skip the clock
    bool card_write_unsaved_ = false;
    std::string seen_text_;  // the file's text as last read or written here
    std::vector<std::string> load_problems_;
    std::string start_error_, save_error_;
    int failed_saves_ = 0;
};

}  // namespace host
