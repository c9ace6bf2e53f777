// The simulated PC's state file: the same lines that `kxsim show` prints,
//
//   card present                      (or: card absent)
//   level 5                           (1 to 16, what the register holds)
//   last_write 0x0002                 (or: last_write none)
//   joystick_a 40 40                  (or: joystick_a none / joystick_a sweep /
//                                      joystick_a gamepad 1 left: controller 1's left stick)
//   joystick_b none
//   buttons a1=up a2=up b1=up b2=up   (down for a pressed button)
//
// Reading never fails: an item that is missing or cannot be read keeps its
// default (or the value it had before, for a running program) and is
// reported as a problem.
//
// Saving writes a new file in the same folder and renames it over the old
// one (safe_replace.h), so a reader sees either the old file or the new one,
// never half of one. The folder is reached as folder_access.h says: a run as
// root acts as the folder's owner there, and the files are reached from the
// folder's descriptor.
//
// The state file must be a regular file, or missing (it is then created).
// Anything else at its path, a symbolic link included, is refused and left
// alone: saving renames a new file over the path, which would replace a
// device node or a link rather than write through it, and a link is not
// followed, so that a program run as root never writes where a link points.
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

// The words of the file's items, which kxsim's commands take too.
constexpr int lowest_level = 1;
constexpr int highest_level = 16;
// A stick's reading on an axis, in units of 16 timer counts. The game port's
// poll gives up after 1,790 reads of 1 us, so a one-shot longer than 133
// units is never timed and the stick would look unplugged; at 0 the axis bit
// never rises and reads as a stick that is not there either.
constexpr int lowest_reading = 1;
constexpr int highest_reading = 133;
extern const char* const button_names[4];

// A level, 1 to 16.
bool read_level(const std::string& s, int& level);
// One axis reading, lowest_reading to highest_reading.
bool read_reading(const std::string& s, u16& reading);
// The button that a name (a1, a2, b1, b2) stands for, or -1.
int button_number(const std::string& name);
// "none", "sweep", "gamepad N left|right" or two readings X Y: a stick's words, after the item's name
// in the file or after "joystick a" on kxsim's command line; false when they
// are none of those, with out left as it was.
bool read_stick(const std::vector<std::string>& words, sim::stick& out);
// Reads the text of a state file; each item that cannot be read keeps its
// value in base (the defaults unless given) and is described in problems
// ("line 2: ...", "no level line").
sim::pc_state parse_sim_state(const std::string& text, std::vector<std::string>& problems,
                              const sim::pc_state& base = sim::pc_state{});

// Whether the state file's path may be used: true when it is missing or a
// regular file; else false, and why says what is there, in the words of a
// message ("/dev/full is a character device, not a regular file;
// KX_SIM_FILE must name ..."), or why the folder cannot be used.
bool sim_file_usable(const std::filesystem::path& file, std::string& why);

// The state file's folder as the functions here reach it (folder_access.h),
// opened for reading: a descriptor of the caller's, or -1 when it cannot be
// opened (it is not made).
int open_state_folder(const std::filesystem::path& file);

// Whether the state file belongs to this run's user in a folder of that
// user's that nobody else may change (so that its user chose what it says).
bool sim_file_is_own(const std::filesystem::path& file);

enum class read_outcome { read, missing, failed };
// Reads the whole text of the file (at most the first 64 KiB; a longer file
// is cut there and error says so, with read returned). Only a regular file is
// opened; failed, with the reason in error, for anything else.
read_outcome read_sim_text(const std::filesystem::path& file, std::string& text, std::string& error);

enum class load_outcome { loaded, created, failed };
// Reads the file into state. A missing file is created with the defaults
// (and its folder with it). When the file can be neither read nor created,
// state holds the defaults and problems says why. When text is given, it
// receives the text read or written.
load_outcome load_sim_state(const std::filesystem::path& file, sim::pc_state& state,
                            std::vector<std::string>& problems, std::string* text = nullptr);

// Writes the state atomically, and removes the temporary files of killed
// programs beside it; false with a reason in error when it cannot (nothing is
// written over a path that is not a regular file). The reason does not name
// the file, which the caller's message does. When text is given, it
// receives the text written. Callers hold the state_file_lock.
bool save_sim_state(const std::filesystem::path& file, const sim::pc_state& state, std::string& error,
                    std::string* text = nullptr);

// Holds the state file's advisory lock (a lock file beside it, "sim.lock")
// while a program reads, changes and saves the state, so that kxsim and a
// running program never lose each other's changes. The folder is created when
// missing. The lock file can be opened only by those who may write the state
// file. Waiting for the lock is bounded (about two seconds): when it stays
// held, or the lock file cannot be used (something other than a regular
// file, a file this user may not open), nothing is locked and error says so
// in one line, naming who holds it.
class state_file_lock {
  public:
    explicit state_file_lock(const std::filesystem::path& file);
    ~state_file_lock();
    state_file_lock(const state_file_lock&) = delete;
    state_file_lock& operator=(const state_file_lock&) = delete;

    bool held() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

  private:
    int fd_ = -1;
    std::string error_;
};

}  // namespace host
