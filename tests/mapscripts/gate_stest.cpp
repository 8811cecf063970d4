// A map whose script sets the hook the server calls at every slice and
// makes there, long after its own run has ended, every call a map may not
// make, by every way a script can reach one: the server program refuses
// each, writes no file and keeps serving.
#include "mapscripts.h"

#include <enet/enet.h>
#include <csignal>

using mapscripts::has;
using mapscripts::outcome;

TEST(DeferredMapCalls, TheServerRefusesThemInTheHookItCallsLater)
{
    ASSERT_EQ(enet_initialize(), 0);
    testsupport::tempdir home;
    int port = rawnet::freeport();
    ASSERT_GT(port, 0);
    ASSERT_TRUE(mapscripts::makemap(home.path, "deferring", mapscripts::deferringscript(port + 1)));
    auto server = serverprocess::start(home.path, port, { "-mbase/deferring.tar.gz" });
    ASSERT_TRUE(server->waitfor("gate: done", 30)) << server->output;
    for(const mapscripts::attempt &a : mapscripts::ATTEMPTS)
    {
        SCOPED_TRACE(a.name);
        EXPECT_TRUE(has(outcome(server->output, a.name), "is not available to map scripts")) << outcome(server->output, a.name);
        if(a.file) { EXPECT_FALSE(testsupport::fileexists(home.file(a.file))); }
    }
    // Still serving: it greets a peer, and stops in order when asked.
    rawnet::peer peer;
    int cn = -1, protocol = -1;
    serverprocess::greeting(peer, port, cn, protocol);
    EXPECT_EQ(protocol, 1001);
    EXPECT_EQ(server->stop(SIGTERM, 10), 0) << server->output;
    EXPECT_TRUE(has(server->output, "Stopping main server.")) << server->output;
}
