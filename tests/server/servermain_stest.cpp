// The server program as its own process: it refuses to run without a map
// or with a home it cannot use, announces a loaded map through its ready
// file (in a home it makes when missing), greets a peer over the
// loopback and ends itself by its idle and empty rules.
#include "serverprocess.h"

#include <enet/enet.h>
#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using serverprocess::start;

namespace
{
    const bool enetstarted = enet_initialize() == 0;

    struct ServerProgram : ::testing::Test
    {
        testsupport::tempdir home;
        int port = 0;

        void SetUp() override
        {
            ASSERT_TRUE(enetstarted);
            port = rawnet::freeport();
            ASSERT_GT(port, 0);
            ASSERT_TRUE(serverprocess::makemap(home.path, "t"));
        }

        std::string ready() const { return home.file("SERVER_READY"); }
    };
}

TEST(ServerProgramOptions, WithoutAMapItSaysSoAndExitsWithStatusOne)
{
    testsupport::runresult r = testsupport::run({ KORVEX_SERVER_BIN }, 30, KORVEX_SOURCE_DIR);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("No map asset to run. Shutting down."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Stopping main server."), std::string::npos);
}

TEST_F(ServerProgram, AMapThatDoesNotLoadEndsItWithAFailingStatus)
{
    auto server = start(home.path, port, { "-mbase/missing.tar.gz" });
    int status = server->wait(30);
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "it did not end by itself";
    EXPECT_NE(server->output.find("Failed to load world!"), std::string::npos) << server->output;
    EXPECT_FALSE(testsupport::fileexists(ready()));
}

// Another program on its port: a server nobody can reach says so and ends
// before it loads a world, so nothing takes that program for it.
TEST_F(ServerProgram, APortThatIsTakenEndsItWithAClearMessageAndNoReadyFile)
{
    serverprocess::takenport taken(port);
    ASSERT_TRUE(taken.held());
    auto server = start(home.path, port, { "-mbase/t.tar.gz" });
    EXPECT_EQ(server->wait(30), 3);
    std::string said = "The server cannot listen on port " + std::to_string(port) + ", so no client could reach it. Shutting down.";
    EXPECT_NE(server->output.find(said), std::string::npos) << server->output;
    EXPECT_EQ(server->output.find("awaiting manual restart"), std::string::npos) << server->output;
    EXPECT_EQ(server->output.find("[[MAP LOADING]]"), std::string::npos) << server->output;
    EXPECT_FALSE(testsupport::fileexists(ready()));
}

TEST_F(ServerProgram, WritesItsReadyFileAndGreetsAPeerWithItsNumberAndProtocol)
{
    auto server = start(home.path, port, { "-mbase/t.tar.gz" });
    ASSERT_TRUE(serverprocess::waitforfile(ready(), 30)) << (server->wait(0), server->output);
    rawnet::peer peer;
    int cn = -1, protocol = -1;
    serverprocess::greeting(peer, port, cn, protocol);
    // Slot 0 is the server's own client.
    EXPECT_EQ(cn, 1);
    EXPECT_EQ(protocol, 1001);
    // Idle with a client connected, it sleeps between its slices.
    double before = serverprocess::cputime(server->pid);
    rawnet::pumpuntil([&] { peer.service(); }, [] { return false; }, 2000);
    double used = serverprocess::cputime(server->pid) - before;
    EXPECT_GE(before, 0.0);
    EXPECT_LT(used, 0.4) << "seconds of processor in two idle seconds";
    // Asked to stop, it stops in order.
    EXPECT_EQ(server->stop(SIGTERM, 10), 0);
    EXPECT_NE(server->output.find("Stopping main server."), std::string::npos) << server->output;
}

TEST_F(ServerProgram, TheIdleRuleStopsItWhenNoClientCame)
{
    auto server = start(home.path, port, { "-mbase/t.tar.gz", "-shutdown-if-idle", "-shutdown-idle-interval", "1" });
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(server->wait(20), 0);
    // Not before one interval has passed.
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(900));
    EXPECT_NE(server->output.find("Stopping main server."), std::string::npos) << server->output;
}

TEST_F(ServerProgram, TheIdleRuleStopsItAgainAfterAClientCameAndWent)
{
    auto server = start(home.path, port, { "-mbase/t.tar.gz", "-shutdown-if-idle", "-shutdown-idle-interval", "2" });
    ASSERT_TRUE(serverprocess::waitforfile(ready(), 30));
    {
        rawnet::peer peer;
        int cn = -1, protocol = -1;
        serverprocess::greeting(peer, port, cn, protocol);
        ASSERT_EQ(cn, 1);
        // Connected across more than one idle check, it keeps the server up.
        rawnet::pumpuntil([&] { peer.service(); }, [] { return false; }, 3000);
        int status = 0;
        EXPECT_NE(waitpid(server->pid, &status, WNOHANG), server->pid) << "stopped while a client was connected";
        enet_peer_disconnect(peer.server, 0);
        rawnet::pumpuntil([&] { peer.service(); }, [&] { return peer.disconnected; }, 2000);
    }
    EXPECT_EQ(server->wait(20), 0);
    EXPECT_NE(server->output.find("Stopping main server."), std::string::npos) << server->output;
}

TEST_F(ServerProgram, TheEmptyRuleStopsItWhenItsOnlyClientLeaves)
{
    auto server = start(home.path, port, { "-mbase/t.tar.gz", "-shutdown-if-empty" });
    ASSERT_TRUE(serverprocess::waitforfile(ready(), 30));
    rawnet::peer peer;
    int cn = -1, protocol = -1;
    serverprocess::greeting(peer, port, cn, protocol);
    ASSERT_EQ(cn, 1);
    enet_peer_disconnect(peer.server, 0);
    rawnet::pumpuntil([&] { peer.service(); }, [&] { return peer.disconnected; }, 2000);
    EXPECT_EQ(server->wait(20), 0);
    EXPECT_NE(server->output.find("Stopping main server."), std::string::npos) << server->output;
}

TEST_F(ServerProgram, LoadsTheDemoMapOfTheDataTreeAndAnnouncesIt)
{
    ASSERT_TRUE(testsupport::fileexists(std::string(KORVEX_SOURCE_DIR) + "/data/base/demo/map.ogz"));
    auto server = start(home.path, port, { "-mbase/demo.tar.gz", "-shutdown-if-idle", "-shutdown-idle-interval", "1" });
    ASSERT_TRUE(serverprocess::waitforfile(ready(), 30)) << (server->wait(0), server->output);
    EXPECT_EQ(server->wait(20), 0);
    EXPECT_NE(server->output.find("[[MAP LOADING]] - Success."), std::string::npos) << server->output;
}

// A home given with -q that does not exist yet is made, folders and all,
// and gets the ready file; one that cannot be made (below a plain file) is
// refused at once with the reason and status 1, before any map loads.
TEST_F(ServerProgram, AMissingHomeIsMadeAndOneThatCannotBeIsRefused)
{
    std::string fresh = home.file("new/deeper");
    auto server = start(fresh, port, { "-mbase/demo.tar.gz" });
    ASSERT_TRUE(serverprocess::waitforfile(fresh + "/SERVER_READY", 30)) << (server->wait(0), server->output);
    EXPECT_EQ(server->stop(SIGTERM, 10), 0);

    testsupport::writefile(home.file("afile"), "not a folder");
    auto refused = start(home.file("afile/home"), port, { "-mbase/demo.tar.gz" });
    EXPECT_EQ(refused->wait(30), 1);
    EXPECT_NE(refused->output.find("cannot be used. Shutting down."), std::string::npos) << refused->output;
    EXPECT_EQ(refused->output.find("[[MAP LOADING]]"), std::string::npos) << refused->output;
}

TEST_F(ServerProgram, AnIdleIntervalThatIsNotAWholeNumberOfSecondsKeepsTheDefault)
{
    for(const char *bad : { "0", "1s" })
    {
        auto server = start(home.path, port, { "-mbase/t.tar.gz", "-shutdown-if-idle", "-shutdown-idle-interval", bad });
        ASSERT_TRUE(serverprocess::waitforfile(ready(), 30)) << bad;
        unlink(ready().c_str());
        // Ten seconds, not none and not one.
        usleep(2500000);
        int status = 0;
        EXPECT_NE(waitpid(server->pid, &status, WNOHANG), server->pid) << bad;
        EXPECT_EQ(server->stop(SIGTERM, 10), 0) << bad;
    }
}

// A class name in the map's entities.json with a line feed, an escape
// sequence and a carriage return: the server logs the refusal with each
// shown, so the line starts with the server's own prefix and colours
// nothing.
TEST_F(ServerProgram, ControlBytesInTheMapsFilesAreShownInItsLog)
{
    testsupport::writefile(home.file("data/base/t/entities.json"),
        "[[5, \"x\\n[[MAP LOADING]] - Forged line\\u001b[31mRED\\rgone\", {}]]\n");
    testsupport::writefile(home.file("data/base/t/map.lua"), "entity_store.load_entities(CAPI.readfile('./entities.json'))\n");
    auto server = start(home.path, port, { "-mbase/t.tar.gz" });
    ASSERT_TRUE(serverprocess::waitforfile(ready(), 30)) << (server->wait(0), server->output);
    EXPECT_EQ(server->stop(SIGTERM, 10), 0) << server->output;
    EXPECT_EQ(server->output.find('\x1b'), std::string::npos) << server->output;
    EXPECT_NE(server->output.find("[[ERROR]] - [[MAP LOADING]] - Forged line\\x1b[31mRED\\x0dgone"), std::string::npos)
        << server->output;
    EXPECT_EQ(server->output.find("\n[[MAP LOADING]] - Forged"), std::string::npos) << server->output;
}
