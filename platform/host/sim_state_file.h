// The simulated PC's state file: the same lines that `kxsim show` prints,
//
//   card present                      (or: card absent)
//   level 5                           (1 to 16, what the register holds)
//   last_write 0x0002                 (or: last_write none)
//   joystick_a 40 40                  (or: joystick_a none / joystick_a sweep)
//   joystick_b none
//   buttons a1=up a2=up b1=up b2=up   (down for a pressed button)
//
// Reading never fails: an item that is missing or cannot be read keeps its
// default and is reported as a problem. Saving writes a temporary file in the
// same folder and renames it over the old one, so a reader sees either the
// old file or the new one, never half of one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sim/pc.h"

namespace host {

// $KX_SIM_FILE, else $XDG_STATE_HOME/kx/sim, else ~/.local/state/kx/sim.
std::filesystem::path default_sim_file();

std::string format_sim_state(const sim::pc_state& state);

// A whole decimal number within [low, high], as the file and kxsim write them.
bool read_number(const std::string& s, int low, int high, int& out);
// Reads the text of a state file; each item that cannot be read is left at
// its default and described in problems ("line 2: ...", "no level line").
sim::pc_state parse_sim_state(const std::string& text, std::vector<std::string>& problems);

enum class load_outcome { loaded, created, failed };
// Reads the file into state. A missing file is created with the defaults
// (and its folder with it). When the file can be neither read nor created,
// state holds the defaults and problems says why.
load_outcome load_sim_state(const std::filesystem::path& file, sim::pc_state& state,
                            std::vector<std::string>& problems);
// What identifies one version of the file on disk, compared to notice changes
// cheaply (one stat).
struct file_stamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtime_ns = 0;
    bool operator==(const file_stamp&) const = default;
};
file_stamp stamp_of(const std::filesystem::path& file);

// Writes the state atomically; false with a reason in error when it cannot.
// When written is given, it receives the stamp of the file as written.
bool save_sim_state(const std::filesystem::path& file, const sim::pc_state& state, std::string& error,
                    file_stamp* written = nullptr);

// Holds the state file's advisory lock (a lock file beside it) while a
// program reads, changes and saves the state, so that kxsim and a running
// program never lose each other's changes. Without a lock file (a folder that
// cannot be written) it locks nothing.
class state_file_lock {
  public:
    explicit state_file_lock(const std::filesystem::path& file);
    ~state_file_lock();
    state_file_lock(const state_file_lock&) = delete;
    state_file_lock& operator=(const state_file_lock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace host
