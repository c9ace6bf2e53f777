// A small driver of cardsetup's settings writer, for tests that run it as
// another user, under a file size limit or on a full disk:
//   kx_settings_writer DRIVE_C LEVEL CHOICE
// saves LEVEL and CHOICE to DRIVE_C/KX_DATA with write_settings, as Enter on
// the speed or hot-key screen does. Like cardsetup, it reports nothing.
#include <csignal>
#include <cstdlib>

#include "platform/host/files/dos_files.h"
#include "setup/settings.h"
#include "state/program_wide.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::signal(SIGXFSZ, SIG_IGN);  // a write beyond the size limit fails instead
    host::set_drive_c(argv[1]);
    state.speedset = static_cast<i16>(std::atoi(argv[2]));
    state.hotkey_choice = static_cast<i16>(std::atoi(argv[3]));
    write_settings();
    return 0;
}
