// A server that stops tells its players first: they learn it at once from
// the disconnection, not seconds later from a time-out. Asked to stop, or
// stopping by its empty rule right after it sent its last player away.
#include "serverflow.h"

#include <csignal>

using namespace serverflow;

namespace
{
    // ENet gives up on a silent peer after 5 seconds at the soonest: within
    // two, the players were told.
    enum { TOLD_WITHIN = 2000 };
    // The codes the disconnection carries: a stop says it is one.
    enum { R_KICK = 3, R_SHUTDOWN = 10 };

    bool alldisconnected(std::vector<player *> players, int timeout)
    {
        return rawnet::pumpuntil([&] { for(player *p : players) p->peer.service(); },
            [&] {
                for(player *p : players) if(!p->peer.disconnected) return false;
                return true;
            }, timeout);
    }

    TEST(Shutdown, AskedToStopTheServerDisconnectsEveryPlayerFirst)
    {
        for(int sig : { SIGTERM, SIGINT })
        {
            SCOPED_TRACE(sig);
            testserver server;
            ASSERT_TRUE(server.start("base/demo.tar.gz"));
            player a, b;
            ASSERT_TRUE(joined(a, server.port));
            ASSERT_TRUE(joined(b, server.port));
            kill(server.process->pid, sig);
            EXPECT_TRUE(alldisconnected({ &a, &b }, TOLD_WITHIN)) << server.output();
            EXPECT_EQ(a.peer.reason, uint32_t(R_SHUTDOWN));
            EXPECT_EQ(b.peer.reason, uint32_t(R_SHUTDOWN));
            EXPECT_EQ(server.process->wait(10), 0);
            EXPECT_NE(server.process->output.find("Stopping main server."), std::string::npos) << server.process->output;
        }
    }

    // A second login is refused with a kick; the kicked player was the last
    // one, so the empty rule stops the server straight after.
    TEST(Shutdown, AKickThatEmptiesTheServerStillReachesThePlayer)
    {
        testserver server;
        ASSERT_TRUE(server.start("base/demo.tar.gz", { "-shutdown-if-empty" }));
        player p;
        ASSERT_TRUE(joined(p, server.port));
        p.send(rawnet::bytes().i(LOGINREQUEST));
        EXPECT_TRUE(alldisconnected({ &p }, TOLD_WITHIN)) << server.output();
        EXPECT_EQ(p.peer.reason, uint32_t(R_KICK));
        EXPECT_EQ(server.process->wait(10), 0);
        EXPECT_NE(server.process->output.find("Stopping main server."), std::string::npos) << server.process->output;
    }
}
