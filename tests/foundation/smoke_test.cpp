/*
 * Runs the client and the server once each, expecting exit status 0.
 */
#include "cube.h"
#include "testsupport.h"
#include <gtest/gtest.h>

TEST(Programs, BothStartAndExitCleanly)
{
    EXPECT_EQ(testsupport::run({KORVEX_CLIENT_BIN}).status, 0);
    EXPECT_EQ(testsupport::run({KORVEX_SERVER_BIN}).status, 0);
}
