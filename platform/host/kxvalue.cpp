// kxvalue on Linux: the loader (loader/, on hardware/) started by the host's
// start-up, on the host's files and the ports that KX_HARDWARE chooses.
#include "loader/kxvalue.h"

#include "platform/host/start.h"

int main(int argc, char** argv) { return host::run(argc, argv, host::kxvalue_program, kxvalue_main); }
