// The Linux console's font map.
#include "platform/host/terminal/console_font.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>

namespace host {

bool console_font_chars(int fd, std::vector<char32_t>& chars) {
    // Only a virtual terminal answers for its keyboard type.
    char keyboard = 0;
    if (fd < 0 || ::ioctl(fd, KDGKBTYPE, &keyboard) != 0) return false;
    // The kernel says how many pairs it has when the room given is too
    // small; a map has at most one pair for each character of the 16 bits.
    std::vector<unipair> pairs(1024);
    for (int attempt = 0; attempt < 3; ++attempt) {
        unimapdesc map{static_cast<unsigned short>(pairs.size()), pairs.data()};
        if (::ioctl(fd, GIO_UNIMAP, &map) == 0) {
            chars.clear();
            for (unsigned short i = 0; i < map.entry_ct && i < pairs.size(); ++i)
                chars.push_back(pairs[i].unicode);
            std::sort(chars.begin(), chars.end());
            return true;
        }
        if (errno != ENOMEM || map.entry_ct <= pairs.size()) return false;
        pairs.resize(map.entry_ct);
    }
    return false;
}

bool console_takes_utf8(int fd) {
    int mode = 0;
    return fd >= 0 && ::ioctl(fd, KDGKBMODE, &mode) == 0 && mode == K_UNICODE;
}

}  // namespace host
