// kxsim: shows and changes the simulated PC kept in the state file
// ($KX_SIM_FILE, else $XDG_STATE_HOME/kx/sim, else ~/.local/state/kx/sim).
// Its commands are in tools/kxsim_command.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/sim/sim_state_file.h"
#include "tools/kxsim_command.h"

#ifndef KX_VERSION
#define KX_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        kxsim::print_help(stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::puts("kxsim " KX_VERSION);
        return 0;
    }
    return kxsim::run(args, host::default_sim_file(), stdout, stderr);
}
