// A connection through a lossy link, made and used under loss: the server
// program runs on a host whose link drops a share of the packets both ways
// (a network namespace, nftables), or behind a relay of the test's own that
// drops a share and delays the rest (the kernel here may have no netem).
// The player logs in, the connection holds through an edit burst and the
// seconds after it, the edits reach the server within seconds, and the
// server's world ends with the same cubes as the client's (each asked where
// the floor is above every cell the burst built on).
#include "playerlogin.h"
#include "lossyhost.h"
#include "udprelay.h"

#include "clientsession.h"
#include "gameprotocol.h"
#include "netclient.h"
#include "scriptrun.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
    // The floor under the middle of each cell of the burst, from high up.
    const char FINGERPRINT[] =
        "local function fingerprint()\n"
        "    local marks = {}\n"
        "    for i = 0, 63 do\n"
        "        local x, y = 32 + 64 * (i % 8), 32 + 64 * math.floor(i / 8)\n"
        "        marks[#marks + 1] = tostring(math.floor(CAPI.rayfloor(x, y, 1000, 0)))\n"
        "    end\n"
        "    return table.concat(marks, ' ')\n"
        "end\n";

    // The server's world says its fingerprint when a player asks in chat.
    std::string mapscript()
    {
        return std::string(FINGERPRINT) +
               "if SERVER then\n"
               "    function handle_textmsg(uid, text)\n"
               "        if text ~= 'fingerprint' then return false end\n"
               "        CAPI.log(CAPI.WARNING, 'fingerprint: ' .. fingerprint() .. ';')\n"
               "        return true\n"
               "    end\n"
               "end\n";
    }

    // How long the connection is held after the burst: a few seconds in
    // the suite, minutes by hand (KORVEX_LOSSY_SECONDS).
    int holdseconds()
    {
        const char *given = getenv("KORVEX_LOSSY_SECONDS");
        return given && atoi(given) > 0 ? atoi(given) : 5;
    }

    using clock = std::chrono::steady_clock;

    long since(clock::time_point start)
    {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count());
    }

    // The cell of the burst's edit i, a cube on the floor.
    void edit(int i)
    {
        scriptrun::output("CAPI.editing_createcube(" + std::to_string(64 * (i % 8)) + ", " + std::to_string(64 * (i / 8)) + ", 512, 64)");
    }

    // Client frames for ms milliseconds; false as soon as the player's
    // connection or login is gone.
    bool holdfor(playerlogin::session &player, int ms)
    {
        clock::time_point until = clock::now() + std::chrono::milliseconds(ms);
        while(clock::now() < until)
        {
            player.frame();
            if(!isconnected() || !ClientSystem::loggedIn) return false;
        }
        return true;
    }

    std::string lastwords(const playerlogin::session &player)
    {
        const std::string &log = player.server->output;
        return player.output + log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    }

    size_t count(const std::string &text, const std::string &part)
    {
        size_t n = 0;
        for(size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
        return n;
    }

    // The server's newest answer to the question in chat.
    std::string lastanswer(const std::string &log)
    {
        size_t from = log.rfind("fingerprint: ");
        if(from == std::string::npos) return "";
        from += 13;
        return log.substr(from, log.find(';', from) - from);
    }

    // The question follows the edits on their channel, so the server reads
    // it once they all arrived; its world takes them from its relay, a
    // period later, so a question read with them is asked again. The
    // worlds agree within ms.
    void expectsameworld(playerlogin::session &player, int within)
    {
        std::string own = scriptrun::eval(std::string(FINGERPRINT) + "return fingerprint()"), theirs;
        const std::string &log = player.server->output;
        clock::time_point until = clock::now() + std::chrono::milliseconds(within);
        for(size_t asked = count(log, "fingerprint: ") + 1; theirs != own && clock::now() < until; asked++)
        {
            char ask[] = "fingerprint";
            game::sendchat(ask);
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count());
            if(!player.frameuntil([&] { return count(log, "fingerprint: ") >= asked; }, std::max(left, 1))) break;
            theirs = lastanswer(log);
        }
        EXPECT_EQ(theirs, own) << log;
        EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
        EXPECT_TRUE(isconnected()) << player.output;
    }

    // A server of the test's own reached through a relay on this machine.
    struct relayedplayer
    {
        std::unique_ptr<udprelay::relay> relay;
        playerlogin::session player;

        bool start(int percent, int delay)
        {
            player.options = { "-a1" };
            player.mapscript = mapscript();
            if(!player.startserver()) return false;
            relay.reset(new udprelay::relay(player.address, player.port, percent, delay));
            return relay->why().empty();
        }
        bool join() { return player.join("127.0.0.1", relay->port()); }
    };

    // Either the packets' drop by the kernel of a host of its own, or the
    // test's relay, which delays too.
    struct lossylink
    {
        const char *name;
        int percent, delay;
        bool relayed;
    };

    void PrintTo(const lossylink &link, std::ostream *os) { *os << link.name; }

    struct LossyLink : testing::TestWithParam<lossylink>
    {
    };

    TEST_P(LossyLink, ALoginHoldsAndTheWorldsAgreeAfterABurst)
    {
        const lossylink &link = GetParam();
        // The link outlives the player, who says goodbye over it.
        std::unique_ptr<lossyhost::host> host;
        relayedplayer relayed;
        playerlogin::session *player = &relayed.player;
        clock::time_point begun = clock::now();
        if(link.relayed)
        {
            ASSERT_TRUE(relayed.start(link.percent, link.delay)) << (relayed.relay ? relayed.relay->why() : "no server");
            ASSERT_TRUE(relayed.join()) << relayed.player.output << relayed.player.server->output;
        }
        else
        {
            host.reset(new lossyhost::host(link.percent));
            if(!host->why().empty()) GTEST_SKIP() << "no lossy host here: " << host->why();
            player->options = { "-a1" };
            player->mapscript = mapscript();
            player->address = host->address;
            player->wrap = [&](const std::vector<std::string> &argv) { return host->run(argv); };
            ASSERT_TRUE(player->login()) << player->output << (player->server ? player->server->output : "");
        }
        long login = since(begun);
        ASSERT_TRUE(player->edittoggle());

        // A held key's pace: an edit every 50 ms, then the seconds after.
        bool held = true;
        for(int i = 0; i < 64 && held; i++)
        {
            edit(i);
            held = holdfor(*player, 50);
        }
        held = held && holdfor(*player, holdseconds() * 1000);
        ASSERT_TRUE(held) << lastwords(*player);
        clock::time_point asked = clock::now();
        expectsameworld(*player, 10000);
        printf("%s: logged in after %ld ms, held %d s after the burst, the worlds agreed %ld ms after that\n", link.name, login,
               holdseconds(), since(asked));
    }

    const lossylink LINKS[] = {
        { "20percent", 20, 0, false },
        { "40percent", 40, 0, false },
        { "40percentAnd200ms", 40, 200, true },
    };

    INSTANTIATE_TEST_SUITE_P(Loss, LossyLink, testing::ValuesIn(LINKS),
                             [](const testing::TestParamInfo<lossylink> &info) { return std::string(info.param.name); });

    // A link that loses everything for ten seconds while the player edits
    // on: once it is back, every edit reaches the server at once, not when
    // the resend waits that doubled all along come due.
    TEST(LinkOutage, WhatWaitedArrivesSoonAfterTheLinkIsBack)
    {
        relayedplayer relayed;
        ASSERT_TRUE(relayed.start(0, 0)) << (relayed.relay ? relayed.relay->why() : "no server");
        ASSERT_TRUE(relayed.join()) << relayed.player.output << relayed.player.server->output;
        playerlogin::session &player = relayed.player;
        ASSERT_TRUE(player.edittoggle());
        relayed.relay->set(100, 0);
        for(int i = 0; i < 20; i++)
        {
            edit(i);
            ASSERT_TRUE(holdfor(player, 500)) << lastwords(player);
        }
        relayed.relay->set(0, 0);
        expectsameworld(player, 2000);
    }

    // The server's greeting is lost for longer than the login rule gives an
    // idle connection (5 s): its clock starts once the greeting arrived, so
    // the player still gets in.
    TEST(LoginOverALossyLink, AGreetingHeldBackPastTheLoginRuleStillLetsThePlayerIn)
    {
        relayedplayer relayed;
        ASSERT_TRUE(relayed.start(0, 0)) << (relayed.relay ? relayed.relay->why() : "no server");
        // The server's first datagram accepts the connection; the greeting
        // follows it.
        relayed.relay->silenceserver(1, 7000);
        ASSERT_TRUE(relayed.join()) << relayed.player.output << relayed.player.server->output;
        EXPECT_EQ(relayed.player.server->output.find("did not log in"), std::string::npos) << relayed.player.server->output;
        EXPECT_GT(relayed.relay->dropped(), 0);
    }
}
