// A peer from another machine, logged in without rights, cannot flood the
// other players through the server: a message to everyone is a line from a
// player in the game, what one client's requests make the server send to
// the others is bounded per period (the rest waits, and a client that
// keeps too much waiting is sent away), and no text goes out that is
// longer than clients read.
#include "serverflow.h"

using namespace serverflow;
using rawnet::bytes;

namespace
{
    enum { PING = 26, PONG = 27, R_OVERFLOW = 9, CLIENTTEXT = 5000, ANIMATION = 1 };
    const char FROMCLIENT[] = "Message from Client";

    struct Flood : demoserver
    {
        player good, hostile { "127.0.0.2" };

        void SetUp() override
        {
            demoserver::SetUp();
            ASSERT_TRUE(joined(good, port));
        }

        size_t fromclient(const player &p) const
        {
            size_t n = 0;
            for(const message &m : p.all(PERSONALSERVERMESSAGE)) if(m.texts[0] == FROMCLIENT) n++;
            return n;
        }

        // The good player is still answered at once.
        ::testing::AssertionResult answered()
        {
            good.send(bytes().i(PING).i(7));
            if(!good.waitfor(PONG, 3000)) return ::testing::AssertionFailure() << "no answer to a ping";
            return ::testing::AssertionSuccess();
        }
    };

    TEST_F(Flood, AMessageToEveryoneIsALineFromAPlayerInTheGame)
    {
        ASSERT_TRUE(hostile.connect(port));
        hostile.send(bytes().i(REQUESTSERVERMESSAGETOALL).s("before the login"));
        hostile.pump(200);
        ASSERT_TRUE(hostile.login());
        hostile.entities(hostile.scenario);
        struct textcase { size_t length; bool sent; };
        const textcase cases[] = { { 259, true }, { 260, false }, { 4990, false } };
        for(const textcase &c : cases)
        {
            SCOPED_TRACE(c.length);
            good.got.clear();
            hostile.send(bytes().i(REQUESTSERVERMESSAGETOALL).s(std::string(c.length, 'x')));
            EXPECT_EQ(good.waitfor(PERSONALSERVERMESSAGE, c.sent ? 3000 : 400), c.sent) << output();
            EXPECT_EQ(fromclient(good), c.sent ? 1u : 0u);
        }
        EXPECT_FALSE(hostile.peer.disconnected);
        EXPECT_NE(output().find("asked for a message to all before logging in; dropped"), std::string::npos) << output();
    }

    // Lines asked for faster than any player types, each period fewer than
    // the server's limit of messages: the others get a period's budget of
    // them, and the flooder is sent away once too much of it waits.
    TEST_F(Flood, RequestsReachTheOthersOnlyAsFastAsTheirBudgetAndAFlooderIsSentAway)
    {
        ASSERT_TRUE(joined(hostile, port));
        enum { PERIODS = 40, PERPERIOD = 150 };
        bytes lines;
        for(int i = 0; i < PERPERIOD; i++) lines.i(REQUESTSERVERMESSAGETOALL).s(std::string(250, 'y'));
        for(int i = 0; i < PERIODS && !hostile.peer.disconnected; i++)
        {
            hostile.peer.send(1, lines);
            rawnet::pumpuntil([&] { hostile.peer.service(); good.peer.service(); }, [] { return false; }, 33);
        }
        rawnet::pumpuntil([&] { hostile.peer.service(); good.peer.service(); }, [&] { return hostile.peer.disconnected; }, 3000);
        EXPECT_TRUE(hostile.peer.disconnected);
        EXPECT_EQ(hostile.peer.reason, uint32_t(R_OVERFLOW));
        good.pump(300);
        EXPECT_GT(fromclient(good), 0u);
        EXPECT_LT(fromclient(good), size_t(PERIODS * PERPERIOD / 4)) << "the lines went out as fast as they came";
        EXPECT_TRUE(answered());
        EXPECT_FALSE(good.peer.disconnected);
    }

    // A value of high bytes that the server's scripts write out again: what
    // would arrive longer than clients read is not sent at all.
    TEST_F(Flood, NoTextLongerThanClientsReadIsSent)
    {
        ASSERT_TRUE(joined(hostile, port));
        std::string value = "\"" + std::string(4988, '\xc3') + "\"";
        for(int i = 0; i < 20; i++) hostile.send(bytes().i(STATEDATACHANGEREQUEST).i(hostile.uid).i(ANIMATION).s(value));
        good.pump(600);
        for(const message &m : good.all(STATEDATAUPDATE)) EXPECT_LT(m.texts[0].size(), size_t(CLIENTTEXT));
        EXPECT_TRUE(answered());
        EXPECT_FALSE(good.peer.disconnected);
    }
}
