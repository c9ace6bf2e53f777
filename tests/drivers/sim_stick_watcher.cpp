// A running program that polls the game port (paced, as the joystick test
// does) and prints joystick A's X reading on a line of its own each time the
// simulated PC's state file ($KX_SIM_FILE) gives it another one, until it is
// ended with SIGTERM or SIGINT: for the tests of changes that reach a
// running program.
#include <csignal>
#include <cstdio>

#include "platform/host/sim/sim_backend.h"

namespace {
volatile std::sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }
}  // namespace

int main() {
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    host::sim_backend backend(host::default_sim_file(), host::make_steady_clock());
    int shown = -1;
    while (!stop) {
        backend.read_byte(0x201);
        const sim::stick& a = backend.machine().state.a;
        const int x = a.mode == sim::stick_mode::fixed ? a.x : 0;
        if (x != shown) {
            std::printf("%d\n", x);
            std::fflush(stdout);
            shown = x;
        }
    }
    return 0;
}
