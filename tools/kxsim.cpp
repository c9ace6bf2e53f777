// kxsim: shows and changes the simulated PC kept in the state file
// ($KX_SIM_FILE, else $XDG_STATE_HOME/kx/sim, else ~/.local/state/kx/sim).
// Its commands are in tools/kxsim_command.cpp.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/files/folder_access.h"
#include "platform/host/files/standard_descriptors.h"
#include "platform/host/files/standard_streams.h"
#include "platform/host/sim/sim_state_file.h"
#include "tools/kxsim_command.h"

#ifndef KX_VERSION
#define KX_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    host::keep_standard_descriptors();
    // A set-user-ID copy would read and write as its owner whatever the
    // user who runs it names: such a run does nothing at all.
    if (host::set_id_run()) {
        std::fprintf(stderr, "%s\n", host::set_id_refusal("kxsim").c_str());
        return 1;
    }
    // The capabilities it was started with go before any file is read, as in
    // the other two programs (a run as root keeps those it needs to act as
    // a folder's owner).
    if (!host::drop_capabilities()) {
        std::fprintf(stderr, "kxsim: cannot give up the capabilities that the run does not need: %s\n",
                     std::strerror(errno));
        return 1;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    // "--" ends the options: what follows it is the command, even a word
    // that begins with "-" (which no command is).
    if (auto end = std::find(args.begin(), args.end(), "--"); end != args.end()) {
        const bool command_follows = end + 1 != args.end();
        args.erase(end);
        if (command_follows)
            return host::finish_standard_streams("kxsim",
                                                 kxsim::run(args, host::default_sim_file(), stdout, stderr));
    }
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        kxsim::print_help(stdout);
        return host::finish_standard_streams("kxsim", 0);
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::puts("kxsim " KX_VERSION);
        return host::finish_standard_streams("kxsim", 0);
    }
    // What it printed, the state above all, must have been written.
    return host::finish_standard_streams("kxsim", kxsim::run(args, host::default_sim_file(), stdout, stderr));
}
