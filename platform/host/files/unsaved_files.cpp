/*
 * Turns each failed save into a finished line of text as it is noted, and keeps the lines in
 * shared state until they are collected, which empties that state. The state has no lock, so calls
 * must not overlap between threads.
 */
#include "platform/host/files/unsaved_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "platform/host/files/dos_files.h"
#include "platform/host/files/message_text.h"
#include "platform/host/files/safe_replace.h"

namespace host {
namespace {

constexpr std::size_t lines_told = 10;

std::vector<std::string> lines;
// Grows only while lines is full: 13 failed saves give ten lines and 3 here.
int untold = 0;

}  // namespace

void note_unsaved(const char* dos_path, int error, const std::string& why) {
    if (lines.size() == lines_told) {
        ++untold;
        return;
    }
    const std::string path = dos_path != nullptr ? dos_path : "";
    const std::optional<std::filesystem::path> where = resolve_dos_path(path);
    std::string line = path + " could not be saved";  // the program's own name for it
    if (where)
        line += " in " + shown_text(where->string());
    else if (path.size() >= 2 && (path[0] == 'C' || path[0] == 'c') && path[1] == ':' && !drive_c().empty() &&
             !drive_c_opens())
        line += " in drive C's folder " + shown_text(drive_c().string());
    line += ": ";
    if (!why.empty()) {
        line += why;
    } else if (error == EBUSY) {
        // Without a resolved path, the name is what follows the last colon or backslash:
        // C:\KX_DATA gives KX_DATA. With neither, npos + 1 wraps to 0 and the whole path is taken.
        const std::string name =
            where ? where->filename().string() : path.substr(path.find_last_of(":\\") + 1);
        line += "its temporary file " + shown_text(temp_name_of(name)) + " stays in use by another program";
    } else {
        line += error != 0 ? std::strerror(error) : "it could not be written";
    }
    lines.push_back(line + "; the file stays as it was");
}

std::vector<std::string> take_unsaved_lines() {
    std::vector<std::string> told;
    // Leaves lines empty, so the next round has room for ten again.
    told.swap(lines);
    if (untold > 0)
        told.push_back("and " + std::to_string(untold) + (untold == 1 ? " more save" : " more saves") +
                       " could not be made");
    untold = 0;
    return told;
}

}  // namespace host
