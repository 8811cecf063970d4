// A map script that never ends: the server stops it at its step budget with
// a message naming the map, loads the map, becomes ready and serves; a hook
// the map set that never ends is stopped at the small budget of one slice,
// however the script tries to catch its stop, and switched off once it was
// stopped three times within the window, also when it runs away only every
// other slice.
#include "mapscripts.h"

#include <enet/enet.h>
#include <csignal>

using mapscripts::has;

namespace
{
    struct RunawayMap : ::testing::Test
    {
        testsupport::tempdir home;
        int port = 0;

        void SetUp() override
        {
            ASSERT_EQ(enet_initialize(), 0);
            port = rawnet::freeport();
            ASSERT_GT(port, 0);
        }

        // Whether the server greets a peer, waiting as long as a loaded
        // machine may need.
        bool greets()
        {
            rawnet::peer peer;
            int cn = -1, protocol = -1;
            serverprocess::greeting(peer, port, cn, protocol, 30000);
            return protocol == 1001;
        }

        // Starts the server on the map NAME with script; it must become
        // ready and greet a peer.
        std::unique_ptr<testsupport::running> serve(const std::string &name, const std::string &script)
        {
            EXPECT_TRUE(mapscripts::makemap(home.path, name, script));
            auto server = serverprocess::start(home.path, port, { "-mbase/" + name + ".tar.gz" });
            EXPECT_TRUE(serverprocess::waitforfile(home.file("SERVER_READY"), 60)) << (server->wait(0), server->output);
            EXPECT_TRUE(greets()) << server->output;
            return server;
        }
    };
}

TEST_F(RunawayMap, ItsScriptIsStoppedAndTheServerBecomesReady)
{
    auto server = serve("runaway", "while true do end\n");
    EXPECT_TRUE(server->waitfor("[[MAP LOADING]] - Success.")) << server->output;
    EXPECT_TRUE(has(server->output, "map.lua:1: script of map base/runaway.tar.gz stopped: it ran past its budget of"))
        << server->output;
    EXPECT_EQ(server->stop(SIGTERM, 10), 0) << server->output;
}

TEST_F(RunawayMap, AHookThatNeverEndsIsStoppedAtEverySliceAndCannotCatchIt)
{
    auto server = serve("runawayhook",
        "function entity_store.start_frame()\n"
        "    while true do pcall(function() while true do end end) end\n"
        "end\n");
    // Stopped again at the next slices, each call at the budget of one
    // slice (the same stop logged once, then counted); then the server
    // calls it no more and serves as before.
    EXPECT_TRUE(server->waitfor("the frame hook entity_store.start_frame of map base/runawayhook.tar.gz was stopped 3 times within 10 seconds; "
                                "it is switched off until another map runs", 30)) << server->output;
    EXPECT_TRUE(has(server->output, "script of map base/runawayhook.tar.gz stopped: it ran past the budget of one frame")) << server->output;
    EXPECT_TRUE(has(server->output, "the frame hook entity_store.start_frame failed the same way again, 2 times in all")) << server->output;
    EXPECT_TRUE(greets()) << server->output;
    EXPECT_EQ(server->stop(SIGTERM, 10), 0) << server->output;
    EXPECT_TRUE(has(server->output, "Stopping main server.")) << server->output;
}

TEST_F(RunawayMap, AHookThatRunsAwayEveryOtherSliceIsSwitchedOff)
{
    auto server = serve("flakyhook",
        "local slices = 0\n"
        "function entity_store.start_frame()\n"
        "    slices = slices + 1\n"
        "    if slices % 2 == 0 then while true do end end\n"
        "end\n");
    EXPECT_TRUE(server->waitfor("the frame hook entity_store.start_frame of map base/flakyhook.tar.gz was stopped 3 times within 10 seconds; "
                                "it is switched off until another map runs", 30)) << server->output;
    EXPECT_TRUE(greets()) << server->output;
    EXPECT_EQ(server->stop(SIGTERM, 10), 0) << server->output;
}
