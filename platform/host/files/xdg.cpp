/*
 * Looks folders up afresh on each call, environment first, and reports failure only as an empty
 * path.
 */
#include "platform/host/files/xdg.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace host {

namespace fs = std::filesystem;

fs::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

fs::path xdg_base_folder(const char* variable, const fs::path& under_home) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    fs::path home = home_folder();
    // Without this check the result would be under_home alone, a path relative to the current
    // folder.
    if (home.empty()) return {};
    return home / under_home;
}

}  // namespace host
