// cardsetup on Linux: the setup program (setup/, on screen/ and hardware/)
// started by the host's start-up, on the terminal, the host's files and the
// ports that KX_HARDWARE chooses.
#include "platform/host/start.h"
#include "setup/program.h"

int main(int argc, char** argv) { return host::run(argc, argv, host::cardsetup_program, cardsetup_main); }
