// kxvalue on Linux: the loader (loader/, on hardware/) started by the host's
// start-up, on the host's files and the ports that KX_HARDWARE chooses. A
// settings file that is there but cannot be read is said on standard error
// (status 1); --verbose says in one line what the run did. kxvalue does not
// read the card, so the line is the same whether the card answers or not.
#include "loader/kxvalue.h"

#include <cstdio>
#include <string>

#include "platform/host/files/dos_files.h"
#include "platform/host/files/message_text.h"
#include "platform/host/start.h"

namespace {

int kxvalue_run() {
    const int status = kxvalue_main();
    const bool verbose = host::chosen().given != nullptr;
    const std::string file = host::settings_file_shown();
    std::string why;
    switch (loader.outcome) {
        case loader_outcome::level_set:
            if (verbose) std::printf("level %d set from %s\n", loader.speedset, file.c_str());
            break;
        case loader_outcome::no_level:
            if (verbose) std::printf("no level in %s; the card is left as it is\n", file.c_str());
            break;
        case loader_outcome::read_failed:
            std::fprintf(stderr, "kxvalue: %s could not be read; the card is left as it is\n", file.c_str());
            return 1;
        case loader_outcome::no_file:
            if (host::settings_there(why)) {
                std::fprintf(stderr, "kxvalue: %s cannot be read: %s; the card is left as it is\n",
                             file.c_str(), why.c_str());
                return 1;
            }
            if (verbose)
                std::printf("no C:\\KX_DATA in %s; the card is left as it is\n",
                            host::shown_text(host::drive_c().string()).c_str());
            break;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) { return host::run(argc, argv, host::kxvalue_program, kxvalue_run); }
