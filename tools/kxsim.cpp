// kxsim: shows and changes the simulated PC kept in the state file
// ($KX_SIM_FILE, else $XDG_STATE_HOME/kx/sim, else ~/.local/state/kx/sim).
// Its commands are in tools/kxsim_command.cpp.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/files/folder_access.h"
#include "platform/host/sim/sim_state_file.h"
#include "tools/kxsim_command.h"

#ifndef KX_VERSION
#define KX_VERSION "unknown"
#endif

namespace {

// An answer that cannot be written is a failure, and said so.
int answered() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    std::fprintf(stderr, "kxsim: standard output: %s\n", std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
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
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        kxsim::print_help(stdout);
        return answered();
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::puts("kxsim " KX_VERSION);
        return answered();
    }
    return kxsim::run(args, host::default_sim_file(), stdout, stderr);
}
