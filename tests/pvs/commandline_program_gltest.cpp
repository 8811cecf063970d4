// The visibility sets as a user makes them: the real client program on a
// map whose wall of cubes cuts the world in two halves, the commands typed
// on its command line (/, the text, Return) with xdotool. The sets of the
// cells on either side of the wall differ, the statistics tell the same
// number of sets, and a test cell is made at the camera.
#include "testsupport.h"

#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>

namespace
{
    // A new map of 1024 and a wall of 64-unit cubes across it at x = 512.
    const char *const WALL =
        "CAPI.newmap(10)\n"
        "for y = 0, 1023, 64 do for z = 0, 1023, 64 do CAPI.editing_createcube(512, y, z, 64) end end\n"
        "CAPI.echo('the wall stands')\n";

    ::testing::AssertionResult command(const std::string &line)
    {
        std::string run = "xdotool key slash && sleep 0.3 && xdotool type '" + line + "' && xdotool key Return";
        testsupport::runresult r = testsupport::shell(run);
        if(r.status == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << run << ": " << r.output;
    }

    // The number in the console line that starts with prefix, -1 without one.
    int numberafter(const std::string &output, const std::string &prefix)
    {
        size_t at = output.find(prefix);
        int n = -1;
        if(at == std::string::npos || sscanf(output.c_str() + at + prefix.size(), "%d", &n) != 1) return -1;
        return n;
    }
}

TEST(PvsCommandLine, TheSetsAreMadeAndToldFromTheCommandLine)
{
    testsupport::tempdir home, scripts;
    testsupport::writefile(scripts.file("wall.lua"), WALL);
    testsupport::running client({ KORVEX_CLIENT_BIN, "-q" + home.path, "-x" + scripts.file("wall.lua") }, KORVEX_SOURCE_DIR);
    ASSERT_TRUE(client.waitfor("the wall stands", 60)) << client.output;
    ASSERT_TRUE(client.waitfor("[[INIT]] - mainloop", 60)) << client.output;
    ASSERT_EQ(testsupport::shell("timeout 30 xdotool search --sync --name Korvex").status, 0);

    ASSERT_TRUE(command("CAPI.genpvs(64)"));
    ASSERT_TRUE(client.waitfor("generated ", 60)) << client.output;
    ASSERT_TRUE(client.waitfor(" seconds)\n", 10)) << client.output;
    int made = numberafter(client.output, "generated ");
    EXPECT_GE(made, 2) << "the two halves see different things: " << client.output;

    ASSERT_TRUE(command("CAPI.pvsstats()"));
    ASSERT_TRUE(client.waitfor(" unique view cells totaling ", 30, 2)) << client.output;
    size_t stats = client.output.rfind('\n', client.output.rfind(" unique view cells totaling "));
    EXPECT_EQ(numberafter(client.output.substr(stats), "\n"), made) << client.output;

    ASSERT_TRUE(command("CAPI.testpvs(32)"));
    EXPECT_TRUE(client.waitfor("generated test view cell of size 32 at ", 30)) << client.output;
    EXPECT_EQ(client.stop(SIGTERM), 0) << client.output;
}
