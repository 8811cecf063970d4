// The server program on the demo map against peers of the tests' own: what
// it drops, what sends a peer away and with which reason, and how much a
// peer may give it to relay in one period.
#include "serverflow.h"

#include <enet/enet.h>
#include <csignal>

using rawnet::bytes;

namespace
{
    enum { TEXT = 5, PING = 26, PONG = 27, SERVMSG = 32, R_TAGT = 4, R_OVERFLOW = 9 };

    // The server program on the demo map, which must end in order.
    struct RelayProgram : ::testing::Test
    {
        serverflow::testserver server;
        int port = 0;

        void SetUp() override
        {
            ASSERT_TRUE(server.start("base/demo.tar.gz"));
            port = server.port;
        }

        void TearDown() override
        {
            if(server.process) { EXPECT_EQ(server.process->stop(SIGTERM, 10), 0) << server.process->output; }
        }

        void greet(rawnet::peer &p)
        {
            int cn = -1, protocol = -1;
            serverprocess::greeting(p, port, cn, protocol);
            ASSERT_GE(cn, 1);
        }

        // Whether the peer is still served: a ping of its own comes back.
        bool answered(rawnet::peer &p, int value)
        {
            p.send(1, bytes().i(PING).i(value));
            return rawnet::pumpuntil([&] { p.service(); }, [&] {
                for(const rawnet::packet &q : p.on(1))
                {
                    rawnet::reader r(q.data);
                    if(r.i() == PONG && r.i() == value) return true;
                }
                return p.disconnected;
            }) && !p.disconnected;
        }

        bool sentaway(rawnet::peer &p)
        {
            return rawnet::pumpuntil([&] { p.service(); }, [&] { return p.disconnected; }, 3000);
        }
    };
}

// No one sends on the file channel; what arrives there is dropped and its
// sender is served on.
TEST_F(RelayProgram, APacketOnTheFileChannelIsDroppedAndItsSenderStays)
{
    rawnet::peer p;
    greet(p);
    p.send(2, bytes().i(1011).i(1).i(2).s("x").i(3));
    p.send(2, bytes().raw(0xff).raw(0xff).raw(0x81));
    EXPECT_TRUE(answered(p, 4321));
}

// Codes that only the server sends, typed or not, and codes no one knows:
// each sends its peer away with the tag reason, whatever follows it.
TEST_F(RelayProgram, ACodeOnlyTheServerSendsOrAnUnknownOneSendsThePeerAway)
{
    const struct { const char *what; bytes message; } cases[] = {
        { "a state-data update", bytes().i(1011).i(5).i(2).s("hello").i(0) },
        { "its unique id", bytes().i(1004).i(1).i(77) },
        { "a greeting", bytes().i(1022).i(1).i(1001) },
        { "a server message", bytes().i(SERVMSG).s("I am the server") },
        { "a code beyond the catalogue", bytes().i(1037) },
        { "a code between the two families", bytes().i(500) },
    };
    for(const auto &c : cases)
    {
        rawnet::peer p;
        greet(p);
        p.send(1, bytes().append(c.message).i(PING).i(1));
        EXPECT_TRUE(sentaway(p)) << c.what;
        EXPECT_EQ(p.reason, uint32_t(R_TAGT)) << c.what;
        EXPECT_EQ(p.first(1, PONG), nullptr) << c.what << ": nothing after it is read";
    }
    rawnet::peer after;
    greet(after);
    EXPECT_TRUE(answered(after, 7)) << "the server serves on";
}

// What a peer gives the server to relay in one 33 ms period is bounded: a
// packet of chat lines past half of 16 KiB waits for the next periods, and
// a peer that keeps far more waiting than any player sends (256 KiB) is
// sent away. Each line is 259 characters and 2 bytes of code and end: 70
// lines are 18270 bytes, eight packets of 240 lines 501 KiB.
TEST_F(RelayProgram, MoreToRelayThanAPeriodTakesWaitsAndAFloodSendsThePeerAway)
{
    const std::string line(259, 'w');
    auto lines = [&](int n) {
        bytes b;
        for(int i = 0; i < n; i++) b.i(TEXT).s(line);
        return b;
    };
    rawnet::peer stays;
    greet(stays);
    stays.send(1, lines(70));
    EXPECT_TRUE(answered(stays, 70)) << "the lines were read, and the ping after them";

    rawnet::peer floods;
    greet(floods);
    for(int i = 0; i < 8; i++) floods.send(1, lines(240));
    EXPECT_TRUE(sentaway(floods));
    EXPECT_EQ(floods.reason, uint32_t(R_OVERFLOW));
    EXPECT_TRUE(answered(stays, 71)) << "the server serves on";
}
