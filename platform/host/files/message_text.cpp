/*
 * Builds message wording from the arguments alone, one function for text and one for file modes,
 * with no file looked up and no state kept.
 */
#include "platform/host/files/message_text.h"

#include <sys/stat.h>

namespace host {

std::string shown_text(const std::string& text, std::size_t max) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    std::size_t taken = 0;
    // Unsigned, so that a byte above 127 cannot turn into a negative index into hex.
    for (unsigned char c : text) {
        // Counts bytes read, not characters written: 200 bytes can give 800 characters plus the
        // dots, and a text of exactly max bytes gets no dots.
        if (taken++ == max) return out + "...";
        switch (c) {
            case '\n':
                out += "\\n";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case 27:
                out += "\\e";
                continue;
            // Doubled, so that a backslash in the text cannot pass for an escape made here.
            case '\\':
                out += "\\\\";
                continue;
            default:
                break;
        }
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            // High half first: byte 195 gives hex[12] and hex[3], "\xc3".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

const char* file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    // Also the answer for a mode that no test above matches, such as 0.
    return "a regular file";
}

}  // namespace host
