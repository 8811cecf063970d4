// What a map's hook costs the server when a player's message runs it is
// charged to that player, a refused request's as well: a player whose
// messages keep the server busy waits before its next ones are read and is
// sent away once too many of them wait, and a hook stopped at its budget
// three times within ten seconds is switched off until another map runs. As it was
// found: a map whose chat hook ran until its budget was spent made each
// chat line of any player a second's stall of the server; 20 lines got the
// other players disconnected.
#include "serverflow.h"

#include <algorithm>
#include <memory>

using namespace serverflow;
using rawnet::bytes;

namespace
{
    enum { TEXT = 5, PING = 26, PONG = 27, R_OVERFLOW = 9, ANIMATION = 1 };

    size_t occurrences(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for(size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }

    struct SlowHook : ::testing::Test
    {
        testserver server;
        player good;

        // A hook stopped at its budget holds the server for a second, more
        // on a loaded machine: the players wait as long as the client
        // program does for an answer (20 to 40 s), not ENet's 5 s.
        static void patient(player &p)
        {
            if(p.peer.server) enet_peer_timeout(p.peer.server, 1 << 10, 20000, 40000);
        }

        void serve(const char *name, const char *script)
        {
            ASSERT_TRUE(server.startscripted(name, script));
            ASSERT_TRUE(joined(good, server.port)) << server.output();
            patient(good);
        }

        // A player from an address of its own that logged in.
        std::unique_ptr<player> hostile(const char *address)
        {
            std::unique_ptr<player> p(new player(address));
            EXPECT_TRUE(joined(*p, server.port)) << server.output();
            patient(*p);
            return p;
        }

        static bytes lines(int n)
        {
            bytes b;
            for(int i = 0; i < n; i++) b.i(TEXT).s(std::string(250, 'a' + i % 26));
            return b;
        }

        // The good player is still answered, once what runs now has ended.
        // The answer comes unreliably, and ENet drops some of those while
        // the server is busy: the ping goes again every 200 ms.
        ::testing::AssertionResult answered(int timeout)
        {
            for(int waited = 0; waited < timeout && !good.peer.disconnected; waited += 200)
            {
                good.send(bytes().i(PING).i(7));
                if(good.waitfor(PONG, std::min(200, timeout - waited))) return ::testing::AssertionSuccess();
            }
            return ::testing::AssertionFailure() << "no answer to a ping within " << timeout << " ms";
        }
    };

    // Each line costs the server about 100 ms: read as they come, twenty of
    // them would hold it for two seconds. The sender's lines are read only
    // as fast as its share of the server's time allows, and one that keeps
    // sending is sent away.
    TEST_F(SlowHook, ACostlyChatHookIsChargedToItsSender)
    {
        serve("costlychat", "function handle_textmsg(uid, text)\n"
                            "    local n = 0\n"
                            "    for i = 1, 20000000 do n = n + i end\n"
                            "    CAPI.log(CAPI.WARNING, 'the chat hook ran')\n"
                            "    return true\n"
                            "end\n");
        std::unique_ptr<player> flooder = hostile("127.0.0.2");
        flooder->alongside = [&] { good.peer.service(); };
        flooder->send(lines(20));
        flooder->pump(2000);
        size_t ran = occurrences(server.output(), "the chat hook ran");
        EXPECT_GE(ran, 1u) << server.output();
        EXPECT_LE(ran, 4u) << "the lines were read as fast as they came";
        EXPECT_TRUE(answered(1000)) << server.output();
        for(int i = 0; i < 40 && !flooder->peer.disconnected; i++)
        {
            flooder->send(lines(50));
            flooder->pump(20);
        }
        flooder->pump(1000);
        EXPECT_TRUE(flooder->peer.disconnected);
        EXPECT_EQ(flooder->peer.reason, uint32_t(R_OVERFLOW));
        EXPECT_NE(server.output().find("client " + std::to_string(flooder->cn) +
                                       " sent more while its messages kept the server busy beyond their share of its time; disconnected"),
                  std::string::npos) << server.output();
        EXPECT_TRUE(answered(1000)) << server.output();
        EXPECT_FALSE(good.peer.disconnected);
    }

    // As it was found: requests the server refuses cost it their check and
    // counted against nothing. Here each check costs the server several
    // milliseconds and refuses: of forty in one packet, the sender's share
    // of the server's time pays for a few before another player's ping is
    // answered; the rest wait.
    TEST_F(SlowHook, RefusedStateRequestsAreChargedToTheirSender)
    {
        serve("costlycheck", "entity_classes.get_class('player').variables.animation.check = function(value)\n"
                             "    local n = 0\n"
                             "    for i = 1, 2000000 do n = n + i end\n"
                             "    return nil, 'the map refuses every animation'\n"
                             "end\n");
        std::unique_ptr<player> asker = hostile("127.0.0.2");
        enum { REQUESTS = 40 };
        bytes requests;
        for(int i = 0; i < REQUESTS; i++) requests.i(STATEDATACHANGEREQUEST).i(asker->uid).i(ANIMATION).s("1");
        asker->send(requests);
        const std::string refused = "the map refuses every animation; refused";
        // The good player asks once the server has begun to read them.
        ASSERT_TRUE(rawnet::pumpuntil([&] { asker->peer.service(); good.peer.service(); server.process->pump(); },
                                      [&] { return server.process->output.find(refused) != std::string::npos; }, 10000))
            << server.output();
        EXPECT_TRUE(answered(10000)) << server.output();
        size_t read = occurrences(server.output(), refused);
        EXPECT_LE(read, size_t(REQUESTS / 2)) << "the requests were all read before anyone else was answered";
        EXPECT_FALSE(asker->peer.disconnected);
    }

    // Each line runs the hook until its budget is spent: the line of each
    // of three players stops it, and then it is called no more, whoever
    // chats.
    TEST_F(SlowHook, AChatHookStoppedThreeTimesIsSwitchedOff)
    {
        serve("endlesschat", "function handle_textmsg(uid, text) while true do end end\n");
        std::vector<std::unique_ptr<player>> chatters;
        for(const char *address : { "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5" }) chatters.push_back(hostile(address));
        auto everyone = [&] { for(auto &c : chatters) c->peer.service(); };
        good.alongside = everyone;
        const std::string off = "the hook handle_textmsg of map base/endlesschat.tar.gz, which players' messages run, was stopped 3 times "
                                "within 10 seconds; it is switched off until another map runs";
        for(int i = 0; i < 3; i++) chatters[i]->send(lines(1));
        EXPECT_TRUE(rawnet::pumpuntil([&] { good.peer.service(); everyone(); },
                                      [&] { return server.output().find(off) != std::string::npos; }, 60000)) << server.output();
        chatters[3]->send(lines(5));
        good.send(lines(5));
        EXPECT_TRUE(answered(5000)) << server.output();
        good.pump(300);
        EXPECT_EQ(occurrences(server.output(), "stopped: it ran past its budget"), 3u) << server.output();
        for(auto &c : chatters) EXPECT_FALSE(c->peer.disconnected);
        EXPECT_FALSE(good.peer.disconnected);
    }
}
