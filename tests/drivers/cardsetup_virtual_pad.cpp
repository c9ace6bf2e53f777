// cardsetup itself (its own start-up, terminal and simulated PC) with one SDL
// virtual game controller attached in its process before the program starts,
// since SDL's virtual controllers live in the process that attaches them. A thread
// moves the controller's left stick over its whole range as `kxsim joystick a
// sweep` moves a stick (X over 6 s, Y over 4.3 s) and holds its south button
// down one second in three. With `kxsim joystick a gamepad`, the joystick test
// then shows it; bench/joystick_cpu.sh measures it so.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/host/start.h"
#include "setup/program.h"

namespace {

std::atomic<bool> stopping{false};
std::thread mover;

// A triangle wave from -32768 to 32767 over period_ms.
int triangle(long long t_ms, long long period_ms) {
    long long phase = t_ms % period_ms, half = period_ms / 2;
    long long rise = phase < half ? phase : period_ms - phase;
    return static_cast<int>(-32768 + 65535 * rise / half);
}

void stop_moving() {
    stopping = true;
    if (mover.joinable()) mover.join();
}

void attach_virtual_pad() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        std::fprintf(stderr, "cardsetup_virtual_pad: %s\n", SDL_GetError());
        return;
    }
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Virtual sweeping pad";
    int index = SDL_JoystickAttachVirtualEx(&d);
    SDL_Joystick* pad = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!pad) {
        std::fprintf(stderr, "cardsetup_virtual_pad: %s\n", SDL_GetError());
        return;
    }
    mover = std::thread([pad] {
        auto start = std::chrono::steady_clock::now();
        while (!stopping) {
            long long t = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
            SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX,
                                       static_cast<Sint16>(triangle(t, 6000)));
            SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY,
                                       static_cast<Sint16>(triangle(t, 4300)));
            SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, t % 3000 < 1000 ? 1 : 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // However the program ends, the thread stops before it is destroyed.
    std::atexit(stop_moving);
}

}  // namespace

int main(int argc, char** argv) {
    attach_virtual_pad();
    return host::run(argc, argv, host::cardsetup_program, cardsetup_main);
}
