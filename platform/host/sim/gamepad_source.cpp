/*
 * Reads game controllers through SDL2 or, when built without it, offers no source at all. Polling
 * starts SDL on first use, refreshes its state, frees the slots of controllers that went and opens
 * new ones; reading and listing then work from those slots. A slot's index plus one is the
 * controller's number, and a null joystick marks a slot as free. Reads give the state as of the
 * last poll, so poll has to come first and be repeated.
 */
#include "platform/host/sim/gamepad_source.h"

#if KX_HAVE_SDL2

#include <SDL.h>

namespace host {
namespace {

class sdl_source final : public gamepad_source {
  public:
    ~sdl_source() override {
        // The handles are closed while SDL's subsystem is still up, since quitting it invalidates
        // them.
        for (slot& s : slots_) close(s);
        if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    void poll() override {
        if (!start()) return;
        SDL_GameControllerUpdate();
        bool lost = false;
        for (slot& s : slots_) {
            // The joystick is set for mapped and unmapped controllers alike, so this one test
            // covers both.
            if (s.joystick && !SDL_JoystickGetAttached(s.joystick)) {
                close(s);
                lost = true;
            }
        }
        // New controllers are looked for when the count changes or one went.
        int count = SDL_NumJoysticks();
        // The count alone would miss a swap: one controller out and another in between two polls
        // leaves it equal, but sets lost. Starting at -1 makes the first poll look.
        if (count != known_count_ || lost) {
            known_count_ = count;
            for (int i = 0; i < count; ++i) take(i);
        }
    }

    bool read(int number, sim::pad_side side, sim::pad_reading& out) override {
        if (number < 1 || static_cast<std::size_t>(number) > slots_.size()) return false;
        slot& s = slots_[number - 1];
        if (!s.joystick) return false;
        bool left = side == sim::pad_side::left;
        if (s.pad) {
            out.x = SDL_GameControllerGetAxis(s.pad,
                                              left ? SDL_CONTROLLER_AXIS_LEFTX : SDL_CONTROLLER_AXIS_RIGHTX);
            out.y = SDL_GameControllerGetAxis(s.pad,
                                              left ? SDL_CONTROLLER_AXIS_LEFTY : SDL_CONTROLLER_AXIS_RIGHTY);
            out.button1_down = SDL_GameControllerGetButton(
                                   s.pad, left ? SDL_CONTROLLER_BUTTON_A : SDL_CONTROLLER_BUTTON_X) != 0;
            out.button2_down = SDL_GameControllerGetButton(
                                   s.pad, left ? SDL_CONTROLLER_BUTTON_B : SDL_CONTROLLER_BUTTON_Y) != 0;
            return true;
        }
        // Without a mapping the left side takes axes and buttons 0 and 1, the right side 2 and 3,
        // so the right side needs four axes.
        int first = left ? 0 : 2;
        if (SDL_JoystickNumAxes(s.joystick) < first + 2) return false;
        out.x = SDL_JoystickGetAxis(s.joystick, first);
        out.y = SDL_JoystickGetAxis(s.joystick, first + 1);
        out.button1_down = SDL_JoystickGetButton(s.joystick, first) != 0;
        out.button2_down = SDL_JoystickGetButton(s.joystick, first + 1) != 0;
        return true;
    }

    std::vector<controller> controllers() override {
        std::vector<controller> list;
        // Free slots are skipped but still counted, so the numbers listed are the ones read()
        // takes and may have gaps.
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].joystick)
                list.push_back({static_cast<int>(i + 1), slots_[i].name, slots_[i].pad != nullptr});
        return list;
    }

    std::string problem() override { return problem_; }

  private:
    struct slot {
        SDL_JoystickID id = -1;
        SDL_Joystick* joystick = nullptr;   // set while the controller is there
        SDL_GameController* pad = nullptr;  // with a mapping
        std::string name;
    };

    bool start() {
        if (started_) return true;
        // A failed start is final: the stored message stops later polls from trying again.
        if (!problem_.empty()) return false;
        // SDL must not take the program's signals (the terminal layer has its
        // own), nor stop reading controllers for want of a focused window.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // Buttons by their place (south, east...), not by their labels.
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            problem_ = std::string("SDL could not start its game controller support: ") + SDL_GetError();
            return false;
        }
        // The state is polled; no event queue fills up unread.
        SDL_GameControllerEventState(SDL_IGNORE);
        SDL_JoystickEventState(SDL_IGNORE);
        started_ = true;
        return true;
    }

    static void close(slot& s) {
        // An open pad owns its joystick, so closing the pad releases both; only an unmapped
        // joystick is closed by itself.
        if (s.pad)
            SDL_GameControllerClose(s.pad);
        else if (s.joystick)
            SDL_JoystickClose(s.joystick);
        s.pad = nullptr;
        s.joystick = nullptr;
        s.id = -1;
    }

    // Opens device i unless it is open already, in the lowest free number.
    void take(int i) {
        // The index i shifts as devices come and go, while the instance id stays the same as long
        // as a controller is connected.
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (id < 0) return;
        for (const slot& s : slots_)
            if (s.joystick && s.id == id) return;
        slot fresh;
        fresh.id = id;
        if (SDL_IsGameController(i)) {
            fresh.pad = SDL_GameControllerOpen(i);
            fresh.joystick = fresh.pad ? SDL_GameControllerGetJoystick(fresh.pad) : nullptr;
            if (fresh.pad)
                fresh.name = SDL_GameControllerName(fresh.pad) ? SDL_GameControllerName(fresh.pad) : "";
        }
        // Reached without a mapping, or when opening as a game controller failed.
        if (!fresh.joystick) {
            fresh.pad = nullptr;
            fresh.joystick = SDL_JoystickOpen(i);
            if (!fresh.joystick) return;
            fresh.name = SDL_JoystickName(fresh.joystick) ? SDL_JoystickName(fresh.joystick) : "";
        }
        if (fresh.name.empty()) fresh.name = "(no name)";
        // Other controllers keep their numbers: if 1 of 1 and 2 goes, the next one to arrive
        // becomes 1 and 2 stays 2.
        for (slot& s : slots_) {
            if (!s.joystick) {
                s = fresh;
                return;
            }
        }
        slots_.push_back(fresh);
    }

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
// Callers have to expect a null source in this build.
std::unique_ptr<gamepad_source> make_gamepad_source() { return nullptr; }
}  // namespace host

#endif
