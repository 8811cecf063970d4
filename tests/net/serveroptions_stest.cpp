// The server host's options, the size of its host, and packets built from a
// format string as peers of the tests' own receive them.
#include "nettest.h"
#include "server.h"
#include "gameserver.h"

using namespace nettest;
using rawnet::bytes;
using rawnet::reader;

TEST(ServerOptions, TheServersOwnLettersAreTakenAndSet)
{
    int savedmax = maxclients, savedrate = serveruprate;
    char c[] = "-c16", i[] = "-i127.0.0.2", u[] = "-u99999999999", j[] = "-j0", x[] = "-x5", bare[] = "-";
    EXPECT_TRUE(serveroption(c));
    EXPECT_EQ(maxclients, 16);
    EXPECT_TRUE(serveroption(i));
    EXPECT_STREQ(serverip, "127.0.0.2");
    EXPECT_TRUE(serveroption(u));
    EXPECT_GE(serveruprate, 0);
    EXPECT_TRUE(serveroption(j));
    // Port 0 turns back into the default.
    EXPECT_EQ(serverport, 28787);
    EXPECT_FALSE(serveroption(x));
    EXPECT_FALSE(serveroption(bare));
    maxclients = savedmax;
    serveruprate = savedrate;
    var::get("serverip")->set("", true);
}

TEST_F(hostfixture, TheHostHasRoomForThePlayersTheReservedSlotsAndTheWaitingConnectionsUpTo128)
{
    EXPECT_EQ(int(serverhost->peerCount), maxclients + 4 + MAXPENDING);
    EXPECT_EQ(int(serverhost->channelLimit), 3);
    cleanupserver();
    maxclients = 200;
    ASSERT_TRUE(setuplistenserver(false));
    EXPECT_EQ(int(serverhost->peerCount), 128);
}

TEST_F(hostfixture, ABroadcastLeavesOutTheExcludedClientAndThoseNotLoggedInAndReachesTheOthers)
{
    rawnet::peer a, b, waiting;
    int acn = join(a), bcn = join(b, { &a }), wcn = join(waiting, { &a, &b });
    ASSERT_GE(acn, 0);
    ASSERT_GE(bcn, 0);
    ASSERT_GE(wcn, 0);
    ASSERT_FALSE(enter(a, { &b, &waiting }).empty());
    ASSERT_FALSE(enter(b, { &a, &waiting }).empty());
    a.received.clear();
    b.received.clear();
    waiting.received.clear();
    sendf(-1, 1, "ri2x", 5, 7, acn);
    ASSERT_TRUE(pumpuntil({ &a, &b, &waiting }, [&] { return b.first(1, 5) != nullptr; }));
    reader r(b.first(1, 5)->data);
    EXPECT_EQ(r.i(), 5);
    EXPECT_EQ(r.i(), 7);
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(b.first(1, 5)->reliable);
    pumpuntil({ &a, &b, &waiting }, [] { return false; }, 60);
    EXPECT_EQ(a.first(1, 5), nullptr);
    EXPECT_EQ(waiting.first(1, 5), nullptr);
    // A client number without a client, or of a slot left empty, gets nothing.
    sendf(40, 1, "i", 9);
    disconnect_client(acn, DISC_KICK);
    sendf(acn, 1, "i", 9);
    ASSERT_TRUE(pumpuntil({ &a, &b }, [&] { return a.disconnected; }));
    EXPECT_EQ(a.reason, uint32_t(DISC_KICK));
    EXPECT_EQ(a.first(1, 9), nullptr);
}

TEST_F(hostfixture, LocalClientsComeAndGoWithoutAnyPeer)
{
    EXPECT_FALSE(haslocalclients());
    // Nothing to disconnect: nothing else happens either.
    localdisconnect(false, -1);
    int cn = localconnect();
    EXPECT_TRUE(haslocalclients());
    ASSERT_NE(server::getinfo(cn), nullptr);
    EXPECT_TRUE(server::getinfo(cn)->local);
    // Only remote clients can be sent away.
    disconnect_client(cn, DISC_KICK);
    EXPECT_TRUE(haslocalclients());
    localdisconnect(true, -1);
    EXPECT_FALSE(haslocalclients());
    EXPECT_EQ(server::getinfo(cn), nullptr);
}
