// kxsim: shows and changes the simulated PC kept in the state file
// ($KX_SIM_FILE, else $XDG_STATE_HOME/kx/sim, else ~/.local/state/kx/sim).
// The commands are in tools/kxsim_command.h.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/sim_state_file.h"
#include "tools/kxsim_command.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return kxsim::run(args, host::default_sim_file(), stdout, stderr);
}
