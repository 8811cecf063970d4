// A peer from another machine, logged in without rights, cannot flood the
// other players through the server: a message to everyone is a line from a
// player in the game, what one client's requests make the server send to
// the others is bounded per period (the rest waits, and a client that
// keeps too much waiting is sent away), and no text goes out that is
// longer than clients read.
#include "serverflow.h"

#include <chrono>
#include <memory>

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
        ::testing::AssertionResult answered(int timeout = 3000)
        {
            good.send(bytes().i(PING).i(7));
            if(!good.waitfor(PONG, timeout)) return ::testing::AssertionFailure() << "no answer to a ping within " << timeout << " ms";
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

    // As it was found: four players without rights asked to change their
    // own state with such values as fast as they could. Each refusal cost
    // the server a whole encoding of the value and counted against nothing,
    // so a player's join took seconds and the others' pings went unanswered
    // for seconds. What a refused request costs the server is charged to
    // its sender, and the check is cheap: the others are answered at once.
    TEST_F(Flood, RefusedStateRequestsAreChargedToTheirSenders)
    {
        std::vector<std::unique_ptr<player>> flooders;
        for(const char *address : { "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5" })
        {
            flooders.emplace_back(new player(address));
            ASSERT_TRUE(joined(*flooders.back(), port)) << output();
        }
        std::string value = "\"" + std::string(4988, '\xc3') + "\"";
        auto flood = [&] {
            for(auto &f : flooders)
            {
                f->peer.service();
                if(!f->peer.disconnected) f->send(bytes().i(STATEDATACHANGEREQUEST).i(f->uid).i(ANIMATION).s(value));
            }
        };
        good.alongside = flood;
        good.pump(300);
        player late;
        late.alongside = [&] { flood(); good.peer.service(); };
        auto begun = std::chrono::steady_clock::now();
        ASSERT_TRUE(joined(late, port)) << output();
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));
        for(int i = 0; i < 5; i++)
        {
            SCOPED_TRACE(i);
            EXPECT_TRUE(answered(1000));
            late.peer.service();
        }
        EXPECT_NE(output().find("more than 4999 characters as sent to the clients; refused"), std::string::npos) << output();
        EXPECT_FALSE(late.peer.disconnected);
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
