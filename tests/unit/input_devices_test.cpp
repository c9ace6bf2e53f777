// The input devices that the user may not open, which SDL skips in silence:
// kxsim gamepads names them when it sees no controller.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/sim/gamepad_source.h"

namespace {

namespace fs = std::filesystem;

TEST(InputDevices, TheDevicesThatCannotBeOpenedAreNamedWithTheReason) {
    std::string templ = (fs::temp_directory_path() / "kx-input-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    const fs::path folder = templ;
    // A device that is gone (a link to nothing), one that opens, one that
    // the user may not read, and names that are no controller's device.
    fs::create_symlink(folder / "gone", folder / "event3");
    fs::create_symlink(folder / "gone", folder / "js0");
    fs::create_symlink(folder / "gone", folder / "mouse0");
    std::ofstream(folder / "event0").put('x');
    std::ofstream(folder / "event1").put('x');
    ::chmod((folder / "event1").c_str(), 0);
    std::vector<std::string> expected = {"event3: No such file or directory",
                                         "js0: No such file or directory"};
    // Root may open any file.
    if (::geteuid() != 0) expected.insert(expected.begin(), "event1: Permission denied");
    EXPECT_EQ(host::closed_input_devices(folder.string()), expected);
    EXPECT_TRUE(host::closed_input_devices((folder / "none").string()).empty());
    fs::remove_all(folder);
}

}  // namespace
