// A running program that saves the card's register over and over, as
// cardsetup does on the speed screen's Enter and in the status screen's
// presence test: it polls the game port (paced, as the joystick test does)
// for about two milliseconds, writes the card, and again, until it is ended
// with SIGTERM or SIGINT. The simulated PC's state file is $KX_SIM_FILE.
//
//   sim_card_saver [LEVEL_CODE]   the value written to 0x200 (default 0x0002)
#include <csignal>
#include <cstdlib>

#include "platform/host/sim/sim_backend.h"

namespace {
volatile std::sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);
    unsigned value = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 0)) : 2;
    host::sim_backend backend(host::default_sim_file(), host::make_steady_clock());
    while (!stop) {
        for (int i = 0; i < 2000 && !stop; ++i) backend.read_byte(0x201);
        backend.write_word(0x200, static_cast<u16>(value));
    }
    return 0;
}
