#include "platform/host/files/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

int finish_standard_streams(const char* name, int status, int lost_stdout) {
    errno = 0;
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && lost_stdout == 0)
        lost_stdout = errno != 0 ? errno : EIO;
    if (lost_stdout != 0) {
        std::fprintf(stderr, "%s: standard output: %s\n", name, std::strerror(lost_stdout));
        if (status == 0) status = 1;
    }
    // Standard error is unbuffered: a line it could not take has set its
    // error already.
    if (std::ferror(stderr) && status == 0) status = 1;
    return status;
}

}  // namespace host
