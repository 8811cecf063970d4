// The server host and game server against peers of the tests' own: the
// greeting, the ping, every reason a peer is sent away for, and the relay of
// positions and messages in one world-state period.
#include "nettest.h"
#include "server.h"
#include "gameserver.h"
#include "world.h"

using namespace nettest;
using rawnet::bytes;
using rawnet::reader;

namespace
{
    struct ServerHost : hostfixture
    {
        // Sends b from a fresh peer and waits for its disconnection.
        uint32_t sendoff(const bytes &b, int chan = 1)
        {
            rawnet::peer p;
            EXPECT_GE(join(p), 0);
            p.send(chan, b);
            pumpuntil({ &p }, [&] { return p.disconnected; });
            EXPECT_TRUE(p.disconnected);
            return p.reason;
        }
    };
}

TEST_F(ServerHost, GreetsAPeerWithItsNumberAndTheProtocolVersion)
{
    rawnet::peer a, b;
    ASSERT_EQ(join(a), 0);
    ASSERT_EQ(join(b, { &a }), 1);
    reader r(b.first(1, INITS2C)->data);
    EXPECT_EQ(r.i(), INITS2C);
    EXPECT_EQ(r.i(), 1);
    EXPECT_EQ(r.i(), 1001);
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(b.first(1, INITS2C)->reliable);
}

TEST_F(ServerHost, AnswersAPingWithAPongOfTheSameValue)
{
    rawnet::peer a;
    ASSERT_EQ(join(a), 0);
    a.send(1, bytes().i(PING).i(12345));
    ASSERT_TRUE(pumpuntil({ &a }, [&] { return a.first(1, PONG) != nullptr; }));
    reader r(a.first(1, PONG)->data);
    EXPECT_EQ(r.i(), PONG);
    EXPECT_EQ(r.i(), 12345);
    EXPECT_TRUE(r.done());
    EXPECT_FALSE(a.disconnected);
}

TEST_F(ServerHost, SendsAwayAPeerWithTheReasonForWhatItSent)
{
    bytes toomany;
    for(int i = 0; i < 250; i++) toomany.i(CLIENTPING).i(i);
    struct { const char *what; bytes b; uint32_t reason; int chan; } cases[] =
    {
        { "a code outside the stream", bytes().i(200), R_TAGT, 1 },
        { "a code between the two families", bytes().i(1500), R_TAGT, 1 },
        { "a game code of no fixed size", bytes().i(MAPVOTE), R_TAGT, 1 },
        { "a code only the server sends", bytes().i(SERVINFO).i(1).i(2).i(3).i(4), R_TAGT, 1 },
        { "more messages than one period allows, among positions", toomany, R_OVERFLOW, 0 },
        { "a position of a client that does not exist", bytes().i(POS).i(7).raw(0), R_CN, 1 },
        { "a ping cut inside its value", bytes().i(PING).raw(0x81).raw(1), R_EOP, 1 },
    };
    for(auto &c : cases) EXPECT_EQ(sendoff(c.b, c.chan), c.reason) << c.what;
}

// Messages beyond what one period takes from a peer wait for the next
// periods, in order: the ping after them is answered.
TEST_F(ServerHost, MoreMessagesThanAPeriodTakesWaitForTheNext)
{
    rawnet::peer a;
    ASSERT_EQ(join(a), 0);
    bytes toomany;
    for(int i = 0; i < 250; i++) toomany.i(CLIENTPING).i(i);
    a.send(1, toomany.i(PING).i(77));
    ASSERT_TRUE(pumpuntil({ &a }, [&] { return a.first(1, PONG) != nullptr || a.disconnected; }));
    EXPECT_FALSE(a.disconnected);
    ASSERT_NE(a.first(1, PONG), nullptr);
    reader r(a.first(1, PONG)->data);
    EXPECT_EQ(r.i(), PONG);
    EXPECT_EQ(r.i(), 77);
}

TEST_F(ServerHost, APositionNamingAnotherClientSendsOnlyItsSenderAway)
{
    rawnet::peer a, b;
    ASSERT_EQ(join(a), 0);
    ASSERT_EQ(join(b, { &a }), 1);
    a.send(0, bytes().i(POS).i(1).raw(1).u(16).u(32).u(48));
    ASSERT_TRUE(pumpuntil({ &a, &b }, [&] { return a.disconnected; }));
    EXPECT_EQ(a.reason, uint32_t(R_CN));
    b.send(1, bytes().i(PING).i(7));
    ASSERT_TRUE(pumpuntil({ &b }, [&] { return b.first(1, PONG) != nullptr; }));
    EXPECT_FALSE(b.disconnected);
}

// Only a login takes a player's place (a real server's players are told
// when all are taken: Lockout in the server's flow).
TEST_F(ServerHost, PeersThatHaveNotLoggedInTakeNoPlace)
{
    maxclients = 1;
    rawnet::peer a, b, c;
    ASSERT_EQ(join(a), 0);
    EXPECT_EQ(join(b, { &a }), 1);
    EXPECT_EQ(join(c, { &a, &b }), 2);
    EXPECT_FALSE(a.disconnected || b.disconnected || c.disconnected);
}

TEST_F(ServerHost, APacketOnTheFileChannelChangesNothing)
{
    rawnet::peer a;
    ASSERT_EQ(join(a), 0);
    a.send(2, bytes().i(200).i(1));
    a.send(1, bytes().i(PING).i(3));
    ASSERT_TRUE(pumpuntil({ &a }, [&] { return a.first(1, PONG) != nullptr; }));
    EXPECT_FALSE(a.disconnected);
}

namespace
{
    // What one peer sent this period, and how the others see it.
    bytes positionof(int cn) { return bytes().i(POS).i(cn).raw(1).u(160 * (cn + 1)).u(16).u(32); }
    std::string textof(int cn) { return "hello from " + std::to_string(cn); }

    // The client numbers whose positions a packet holds, in order.
    std::vector<int> positionsin(const rawnet::packet &p)
    {
        std::vector<int> cns;
        reader r(p.data);
        while(!r.done())
        {
            EXPECT_EQ(r.i(), POS);
            int cn = r.i();
            EXPECT_EQ(r.byte(), 1);
            EXPECT_EQ(r.u(), 160 * (cn + 1));
            EXPECT_EQ(r.u(), 16);
            EXPECT_EQ(r.u(), 32);
            cns.push_back(cn);
        }
        return cns;
    }

    // The client numbers of the relayed blocks of a packet, each holding
    // that client's chat line.
    std::vector<int> blocksin(const rawnet::packet &p)
    {
        std::vector<int> cns;
        reader r(p.data);
        while(!r.done())
        {
            EXPECT_EQ(r.i(), CLIENTBLOCK);
            int cn = r.i(), len = r.u();
            size_t end = r.pos + len;
            EXPECT_EQ(r.i(), TEXT);
            EXPECT_EQ(r.s(), textof(cn));
            EXPECT_EQ(r.pos, end);
            cns.push_back(cn);
        }
        return cns;
    }
}

// Every recipient gets everyone else's data once, starting after its own
// place in the list and wrapping round: the slices of one doubled buffer.
TEST_F(ServerHost, RelaysTheOthersPositionsAndMessagesInListOrderWithinOnePeriod)
{
    rawnet::peer a, b, c;
    rawnet::peer *peers[] = { &a, &b, &c };
    ASSERT_EQ(join(a), 0);
    ASSERT_EQ(join(b, { &a }), 1);
    ASSERT_EQ(join(c, { &a, &b }), 2);
    ASSERT_FALSE(enter(a, { &b, &c }).empty());
    ASSERT_FALSE(enter(b, { &a, &c }).empty());
    ASSERT_FALSE(enter(c, { &a, &b }).empty());
    const std::vector<int> expected[3] = { { 1, 2 }, { 2, 0 }, { 0, 1 } };
    // A period boundary may fall between the arrivals; then the round is
    // tried again.
    bool whole = false;
    for(int round = 0; round < 8 && !whole; round++)
    {
        for(rawnet::peer *p : peers) p->received.clear();
        for(int cn = 0; cn < 3; cn++)
        {
            peers[cn]->send(0, positionof(cn), false);
            peers[cn]->send(1, bytes().i(TEXT).s(textof(cn)));
        }
        pumpuntil({ &a, &b, &c }, [&] {
            for(rawnet::peer *p : peers) if(p->on(0).empty() || p->on(1).empty()) return false;
            return true;
        });
        whole = true;
        for(int cn = 0; cn < 3; cn++)
        {
            std::vector<rawnet::packet> pos = peers[cn]->on(0), msg = peers[cn]->on(1);
            if(pos.size() != 1 || msg.size() != 1 || positionsin(pos[0]).size() != 2) whole = false;
        }
        if(!whole) continue;
        for(int cn = 0; cn < 3; cn++)
        {
            EXPECT_EQ(positionsin(peers[cn]->on(0)[0]), expected[cn]) << "positions to " << cn;
            EXPECT_EQ(blocksin(peers[cn]->on(1)[0]), expected[cn]) << "messages to " << cn;
            EXPECT_FALSE(peers[cn]->on(0)[0].reliable);
            EXPECT_TRUE(peers[cn]->on(1)[0].reliable);
        }
    }
    EXPECT_TRUE(whole);
}

TEST_F(ServerHost, APositionFromAClientNotRunningTheScenarioIsNotRelayed)
{
    rawnet::peer a, b;
    ASSERT_EQ(join(a), 0);
    ASSERT_EQ(join(b, { &a }), 1);
    ASSERT_FALSE(enter(b, { &a }).empty());
    a.send(0, positionof(0), false);
    a.send(1, bytes().i(PING).i(1));
    ASSERT_TRUE(pumpuntil({ &a, &b }, [&] { return a.first(1, PONG) != nullptr; }));
    // Several world-state periods.
    pumpuntil({ &a, &b }, [] { return false; }, 150);
    EXPECT_TRUE(b.on(0).empty());
    EXPECT_FALSE(a.disconnected);
}

// Edits reach the others only from a client with edit rights and with a
// selection inside the world; other older codes are read and kept back,
// since clients would take them for illegal content.
TEST_F(ServerHost, RelaysEditsOnlyWithRightsAndASelectionInTheWorld)
{
    runmap();
    // a logs in from this machine; the outsider from another address, so
    // the server gives it no edit rights.
    rawnet::peer a, b, outsider("127.0.0.2");
    ASSERT_EQ(join(a), 0);
    ASSERT_EQ(join(b, { &a }), 1);
    ASSERT_EQ(join(outsider, { &a, &b }), 2);
    ASSERT_FALSE(enter(outsider, { &a, &b }).empty());
    ASSERT_FALSE(enter(a, { &b, &outsider }).empty());
    ASSERT_FALSE(enter(b, { &a, &outsider }).empty());
    ASSERT_TRUE(server::isAdmin(0));
    auto edit = [](int ox) {
        // EDITF: the selection (origin, size, grid, orient, cx, cxs, cy, cys, corner), direction, mode.
        return bytes().i(EDITF).i(ox).i(0).i(0).i(1).i(1).i(1).i(8).i(4).i(0).i(2).i(0).i(2).i(0).i(1).i(0);
    };
    auto roundtrip = [&](rawnet::peer &from, const bytes &b1) {
        b.received.clear();
        from.send(1, bytes().append(b1).i(6).i(3).i(PING).i(9));
        pumpuntil({ &a, &b, &outsider }, [&] { return from.first(1, PONG) != nullptr; });
        from.received.clear();
        // Several world-state periods.
        return pumpuntil({ &a, &b, &outsider }, [&] { return b.first(1, CLIENTBLOCK) != nullptr; }, 150);
    };
    EXPECT_FALSE(roundtrip(outsider, edit(0))) << "without edit rights";
    EXPECT_FALSE(roundtrip(a, edit(1 << 20))) << "outside the world";
    EXPECT_TRUE(roundtrip(a, edit(8))) << "an administrator's edit in the world";
    reader r(b.first(1, CLIENTBLOCK)->data);
    EXPECT_EQ(r.i(), CLIENTBLOCK);
    EXPECT_EQ(r.i(), 0);
    r.u();
    EXPECT_EQ(r.i(), EDITF);
    EXPECT_EQ(r.i(), 8);
    EXPECT_FALSE(a.disconnected);
    EXPECT_FALSE(b.disconnected);
}

// A packet larger than the host lets a client send is never put together,
// so it can make the server hold no more than that.
TEST_F(ServerHost, APacketBeyondTheSizeLimitIsNeverTaken)
{
    rawnet::peer a, b;
    ASSERT_GE(join(a), 0);
    ASSERT_GE(join(b, { &a }), 0);
    // Just below the limit: taken (a ping, and a chat line too long to keep).
    bytes large = bytes().i(PING).i(66).i(TEXT).s(std::string(MAXCLIENTPACKET - 1000, 'a'));
    a.send(1, large);
    ASSERT_TRUE(pumpuntil({ &a, &b }, [&] { return a.first(1, PONG) != nullptr; }, 5000));
    rawnet::peer c;
    ASSERT_GE(join(c, { &a, &b }), 0);
    bytes huge = bytes().i(PING).i(77).i(TEXT).s(std::string(MAXCLIENTPACKET + 1000, 'a'));
    c.send(1, huge);
    pumpuntil({ &a, &b, &c }, [] { return false; }, 1000);
    EXPECT_EQ(c.first(1, PONG), nullptr);
    b.send(1, bytes().i(PING).i(5));
    ASSERT_TRUE(pumpuntil({ &a, &b, &c }, [&] { return b.first(1, PONG) != nullptr; }));
    EXPECT_FALSE(b.disconnected);
}
