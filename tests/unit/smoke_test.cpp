#include <gtest/gtest.h>

#include "setup/program.h"
#include "tests/support/headless.h"

// Without any message file, every one of the 66 files is reported and waits
// for a key; the program then runs with empty texts and ends normally.
TEST(Smoke, CardsetupRunsWithoutMessageFiles) {
    headless::reset();
    headless::keys(std::string(66, 'k'));
    headless::keys("\x1b\x1b");  // the status screen, then the main menu
    cardsetup_main();
    EXPECT_EQ(headless::keys_left(), 0u);
    EXPECT_EQ(headless::video_mode(), -1);
    EXPECT_TRUE(headless::cursor_shown());
}
