/*
 * Reads the host's game controllers through an SDL2 library opened at run time and lists input
 * devices the process may not open. A refusal recorded by refuse_gamepads_unless_own reaches
 * load_sdl, whose outcome is shared by the sources and surfaces in each one's problem(). In a
 * source, poll() starts SDL on demand, refreshes its state and fills or frees slots; read() and
 * controllers() then only look at those slots. The refusal therefore has to be set before the
 * first poll. Without SDL2 at build time, only the device listing and the refusal do any work.
 */
#include "platform/host/sim/gamepad_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/host/files/folder_access.h"

namespace host {

// Tests access by really opening each device, so the answer covers whatever the kernel checks. The
// result is also empty when the folder itself cannot be opened.
std::vector<std::string> closed_input_devices(const std::string& folder) {
    std::vector<std::string> closed;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return closed;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("event", 0) != 0 && name.rfind("js", 0) != 0) continue;
        // Opened relative to the folder already held, without blocking on the device or letting it
        // become the controlling terminal.
        const int fd = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        // The successful case has left the loop body by now, so errno still belongs to the failed
        // openat and not to a close.
        closed.push_back(name + ": " + std::strerror(errno));
    }
    ::closedir(dir);
    // readdir gives no useful order. The sort compares text, so event10 comes before event2.
    std::sort(closed.begin(), closed.end());
    return closed;
}

namespace {
// Empty means allowed. Once set it stays: a later call with own_file true does not clear it.
std::string refusal;
}  // namespace

void refuse_gamepads_unless_own(bool own_file) {
    if (privileged_run() && !own_file)
        refusal =
            "a run as root or with capabilities reads no game controllers for a state file that "
            "another user may change (it loads no library that such a file asks for)";
}
const std::string& gamepads_refusal() { return refusal; }

}  // namespace host

#if KX_HAVE_SDL2

#include <SDL.h>
#include <dlfcn.h>

namespace host {
namespace {

// The SDL2 functions that the source calls, taken from the shared library
// when a gamepad stick is first polled: a program that never follows a
// controller never loads SDL (nor the display and sound libraries it pulls
// in), and a machine without SDL2 runs the programs all the same, its
// gamepad sticks reading as absent.
#define KX_SDL_FUNCTIONS               \
    X(SDL_GameControllerClose)         \
    X(SDL_GameControllerEventState)    \
    X(SDL_GameControllerGetAxis)       \
    X(SDL_GameControllerGetButton)     \
    X(SDL_GameControllerGetJoystick)   \
    X(SDL_GameControllerName)          \
    X(SDL_GameControllerOpen)          \
    X(SDL_GameControllerUpdate)        \
    X(SDL_GetError)                    \
    X(SDL_InitSubSystem)               \
    X(SDL_IsGameController)            \
    X(SDL_JoystickClose)               \
    X(SDL_JoystickEventState)          \
    X(SDL_JoystickGetAttached)         \
    X(SDL_JoystickGetAxis)             \
    X(SDL_JoystickGetButton)           \
    X(SDL_JoystickGetDeviceInstanceID) \
    X(SDL_JoystickName)                \
    X(SDL_JoystickNumAxes)             \
    X(SDL_JoystickOpen)                \
    X(SDL_NumJoysticks)                \
    X(SDL_QuitSubSystem)               \
    X(SDL_SetHint)

// One pointer for each listed name, typed from SDL's own declaration. decltype does not evaluate
// the name, so the program needs no link to the library.
struct sdl_functions {
#define X(name) decltype(&::name) name = nullptr;
    KX_SDL_FUNCTIONS
#undef X
};

constexpr const char* sdl_library = "libSDL2-2.0.so.0";

// The functions, or nullptr with the reason in why. The library is opened
// once and stays loaded.
const sdl_functions* load_sdl(std::string& why) {
    // Static, so the sources share one attempt: a failure is remembered and later calls return the
    // same reason without trying again.
    static sdl_functions functions;
    static std::string problem;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // A refusal counts as the problem from the outset, which skips dlopen and thus any code
        // the library would run on loading.
        problem = gamepads_refusal();
        void* library = problem.empty() ? ::dlopen(sdl_library, RTLD_NOW | RTLD_LOCAL) : nullptr;
        if (library == nullptr && problem.empty()) {
            // dlerror clears its message when read, so it is called once and the pointer kept.
            const char* error = ::dlerror();
            problem = std::string("the SDL2 library cannot be loaded (") + (error ? error : sdl_library) +
                      "); install libsdl2-2.0-0 for game controllers";
        }
// Each lookup runs only while no problem is known, so the message names the first function missing
// and a partly filled table is never handed out.
#define X(name)                                                                               \
    if (library != nullptr && problem.empty()) {                                              \
        functions.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name));        \
        if (functions.name == nullptr) problem = std::string(sdl_library) + " has no " #name; \
    }
        KX_SDL_FUNCTIONS
#undef X
    }
    why = problem;
    return problem.empty() ? &functions : nullptr;
}

class sdl_source final : public gamepad_source {
  public:
    // The devices are closed while their subsystem still runs. If start() never succeeded, no slot
    // was filled and sdl, which may be null, is not used.
    ~sdl_source() override {
        for (slot& s : slots_) close(s);
        if (started_) sdl->SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    void poll() override {
        if (!start()) return;
        sdl->SDL_GameControllerUpdate();
        bool lost = false;
        // Lost controllers are closed before the search for new ones, so their numbers are free
        // again within the same poll.
        for (slot& s : slots_) {
            if (s.joystick && !sdl->SDL_JoystickGetAttached(s.joystick)) {
                close(s);
                lost = true;
            }
        }
        // New controllers are looked for when the count changes or one went.
        int count = sdl->SDL_NumJoysticks();
        // The count alone would miss a swap: if one of two controllers goes and another arrives
        // between polls, it is still 2, but lost is set.
        if (count != known_count_ || lost) {
            known_count_ = count;
            for (int i = 0; i < count; ++i) take(i);
        }
    }

    // Returns false without touching out when the number is out of range, its slot is empty or the
    // joystick has too few axes.
    bool read(int number, sim::pad_side side, sim::pad_reading& out) override {
        if (number < 1 || static_cast<std::size_t>(number) > slots_.size()) return false;
        slot& s = slots_[number - 1];
        if (!s.joystick) return false;
        bool left = side == sim::pad_side::left;
        if (s.pad) {
            out.x = sdl->SDL_GameControllerGetAxis(
                s.pad, left ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_RIGHTX);
            out.y = sdl->SDL_GameControllerGetAxis(
                s.pad, left ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_RIGHTY);
            out.button1_down = sdl->SDL_GameControllerGetButton(
                                   s.pad, left ? SDL_CONTROLLER_BUTTON_A : SDL_CONTROLLER_BUTTON_X) != 0;
            out.button2_down = sdl->SDL_GameControllerGetButton(
                                   s.pad, left ? SDL_CONTROLLER_BUTTON_B : SDL_CONTROLLER_BUTTON_Y) != 0;
            return true;
        }
        // The right stick starts at 2 and so needs four axes: a joystick with three still gives a
        // left stick, but no right one.
        int first = left ? 0 : 2;
        if (sdl->SDL_JoystickNumAxes(s.joystick) < first + 2) return false;
        out.x = sdl->SDL_JoystickGetAxis(s.joystick, first);
        out.y = sdl->SDL_JoystickGetAxis(s.joystick, first + 1);
        out.button1_down = sdl->SDL_JoystickGetButton(s.joystick, first) != 0;
        out.button2_down = sdl->SDL_JoystickGetButton(s.joystick, first + 1) != 0;
        return true;
    }

    std::vector<controller> controllers() override {
        std::vector<controller> list;
        // Empty slots are skipped without renumbering: with slots 0 and 2 in use, the list holds
        // controllers 1 and 3.
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].joystick)
                list.push_back({static_cast<int>(i + 1), slots_[i].name, slots_[i].pad != nullptr});
        return list;
    }

    std::string problem() override { return problem_; }

  private:
    // A non-null joystick marks the slot as taken. When pad is set too, the joystick was obtained
    // from it and is not opened separately.
    struct slot {
        SDL_JoystickID id = -1;
        SDL_Joystick* joystick = nullptr;   // set while the controller is there
        SDL_GameController* pad = nullptr;  // with a mapping
        std::string name;
    };

    bool start() {
        if (started_) return true;
        // A failed start is final for this source; later polls return here at once.
        if (!problem_.empty()) return false;
        sdl = load_sdl(problem_);
        if (sdl == nullptr) return false;
        // SDL must not take the program's signals (the terminal layer has its
        // own), nor stop reading controllers for want of a focused window.
        sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl->SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // Buttons by their place (south, east...), not by their labels.
        sdl->SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
        if (sdl->SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            problem_ = std::string("SDL could not start its game controller support: ") + sdl->SDL_GetError();
            return false;
        }
        // The state is polled; no event queue fills up unread.
        sdl->SDL_GameControllerEventState(SDL_IGNORE);
        // With events off, the SDL_GameControllerUpdate call in poll() is what refreshes the
        // values read() returns.
        sdl->SDL_JoystickEventState(SDL_IGNORE);
        started_ = true;
        return true;
    }

    // Closing the pad also releases its joystick, so just one of the two is closed. The slot stays
    // in the vector, which keeps the other controllers' numbers.
    void close(slot& s) {
        if (s.pad)
            sdl->SDL_GameControllerClose(s.pad);
        else if (s.joystick)
            sdl->SDL_JoystickClose(s.joystick);
        s.pad = nullptr;
        s.joystick = nullptr;
        s.id = -1;
    }

    // Opens device i unless it is open already, in the lowest free number.
    void take(int i) {
        // The index i can shift as devices come and go; the instance ID stays with a device while
        // it is connected, so that is what gets compared.
        SDL_JoystickID id = sdl->SDL_JoystickGetDeviceInstanceID(i);
        if (id < 0) return;
        for (const slot& s : slots_)
            if (s.joystick && s.id == id) return;
        slot fresh;
        fresh.id = id;
        if (sdl->SDL_IsGameController(i)) {
            fresh.pad = sdl->SDL_GameControllerOpen(i);
            fresh.joystick = fresh.pad ? sdl->SDL_GameControllerGetJoystick(fresh.pad) : nullptr;
            if (fresh.pad)
                fresh.name =
                    sdl->SDL_GameControllerName(fresh.pad) ? sdl->SDL_GameControllerName(fresh.pad) : "";
        }
        // Reached without a mapping, or when opening as a game controller gave no joystick; the
        // device is then tried as a bare joystick.
        if (!fresh.joystick) {
            fresh.pad = nullptr;
            fresh.joystick = sdl->SDL_JoystickOpen(i);
            if (!fresh.joystick) return;
            fresh.name = sdl->SDL_JoystickName(fresh.joystick) ? sdl->SDL_JoystickName(fresh.joystick) : "";
        }
        if (fresh.name.empty()) fresh.name = "(no name)";
        // With controllers 1 and 2 open and 1 unplugged, slot 0 is free and the next device
        // becomes number 1. The vector grows only when no slot is free.
        for (slot& s : slots_) {
            if (!s.joystick) {
                s = fresh;
                return;
            }
        }
        slots_.push_back(fresh);
    }

    const sdl_functions* sdl = nullptr;  // set once the library is loaded
    bool started_ = false;
    std::string problem_;
    int known_count_ = -1;
    std::vector<slot> slots_;
};

}  // namespace

bool gamepads_supported() { return true; }
std::unique_ptr<gamepad_source> make_gamepad_source() { return std::make_unique<sdl_source>(); }

}  // namespace host

#else

namespace host {
bool gamepads_supported() { return false; }
// Callers must expect the null pointer, as sim_backend does by testing pads_ before it reports a
// refusal.
std::unique_ptr<gamepad_source> make_gamepad_source() { return nullptr; }
}  // namespace host

#endif
