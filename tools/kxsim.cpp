// kxsim: shows and changes the simulated PC kept in the state file
// ($KX_SIM_FILE, else $XDG_STATE_HOME/kx/sim, else ~/.local/state/kx/sim).
// The commands are in tools/kxsim_command.h.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/sim/sim_state_file.h"
#include "tools/kxsim_command.h"

#ifndef KX_VERSION
#define KX_VERSION "unknown"
#endif

namespace {

const char help_text[] =
    "Shows and changes the simulated PC that cardsetup and kxvalue use by default\n"
    "(KX_HARDWARE=sim). A change prints the new state.\n"
    "\n"
    "  kxsim, kxsim show             print the state, one item a line\n"
    "  kxsim reset                   card present at level 1, joystick A centred, B absent\n"
    "  kxsim card present|absent     plug or pull the card\n"
    "  kxsim level N                 the register as if level N (1 to 16) had been written\n"
    "  kxsim joystick a|b X Y        a stick at readings X, Y (1 to 133; centred is about\n"
    "                                40, the ends about 5 and 80)\n"
    "  kxsim joystick a|b none       unplug a stick\n"
    "  kxsim joystick a|b sweep      move a stick slowly over its range\n"
    "  kxsim button a1|a2|b1|b2 down|up\n"
    "                                press or release a button\n"
    "  kxsim --help, kxsim --version\n"
    "\n"
    "The state file is KX_SIM_FILE, else $XDG_STATE_HOME/kx/sim, else\n"
    "~/.local/state/kx/sim. Exit status: 0 done, 1 the state file cannot be used,\n"
    "2 bad arguments. See kxsim(1).\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        kxsim::print_usage(stdout);
        std::fputs(help_text, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::puts("kxsim " KX_VERSION);
        return 0;
    }
    return kxsim::run(args, host::default_sim_file(), stdout, stderr);
}
