// The user's folders on Linux, after the XDG base directory rules: one place
// for the drive C folder and the simulated PC's state file to start from.
#pragma once

#include <filesystem>

namespace host {

// $HOME, else the home folder of the user's entry in the password file;
// empty when neither names one.
std::filesystem::path home_folder();

// The folder that the XDG variable (XDG_DATA_HOME, XDG_STATE_HOME...) names
// when it holds an absolute path; else under_home (".local/share",
// ".local/state") in the home folder, as the rules say for an unset, empty or
// relative value. Empty when there is no home folder either.
std::filesystem::path xdg_base_folder(const char* variable, const std::filesystem::path& under_home);

}  // namespace host
