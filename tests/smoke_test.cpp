/*
 * One Escape must end cardsetup_main without an out_of_keys exception.
 */
#include <gtest/gtest.h>

#include "setup/program.h"
#include "tests/support/headless.h"

TEST(Smoke, CardsetupRunsOnTheHeadlessPlatform) {
    headless::reset();
    headless::keys("\x1b");
    EXPECT_NO_THROW(cardsetup_main());
}
