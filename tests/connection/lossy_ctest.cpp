// A connection through a lossy link: the server program runs on a host
// whose link drops a share of the packets both ways once the player has
// logged in (a login under loss may outlast the server's login rule). It holds
// through an edit burst and the seconds after it, and the server's world
// ends with the same cubes as the client's (each asked where the floor is
// above every cell the burst built on).
#include "playerlogin.h"
#include "lossyhost.h"

#include "clientsession.h"
#include "gameprotocol.h"
#include "netclient.h"
#include "scriptrun.h"

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>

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

    struct LossyLink : testing::TestWithParam<int>
    {
    };

    TEST_P(LossyLink, TheConnectionHoldsAndTheWorldsAgreeAfterABurst)
    {
        lossyhost::host link(0);
        if(!link.why().empty()) GTEST_SKIP() << "no lossy host here: " << link.why();
        playerlogin::session player;
        player.address = link.address;
        player.wrap = [&](const std::vector<std::string> &argv) { return link.run(argv); };
        // The player comes from another machine, which administers only so.
        player.options = { "-a1" };
        player.mapscript = mapscript();
        ASSERT_TRUE(player.login()) << player.output << player.server->output;
        ASSERT_TRUE(player.edittoggle());
        // The connection is made, then loses its share.
        ASSERT_TRUE(link.setloss(GetParam())) << link.why();

        bool held = true;
        auto step = [&] {
            player.frame();
            held = held && isconnected() && ClientSystem::loggedIn;
        };
        // A held key's pace: an edit every 50 ms, then the seconds after.
        for(int i = 0; i < 64 && held; i++)
        {
            scriptrun::output("CAPI.editing_createcube(" + std::to_string(64 * (i % 8)) + ", " + std::to_string(64 * (i / 8)) +
                              ", 512, 64)");
            auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            while(held && std::chrono::steady_clock::now() < until) step();
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(holdseconds());
        while(held && std::chrono::steady_clock::now() < until) step();
        ASSERT_TRUE(held) << player.output << player.server->output.substr(player.server->output.size() > 4000 ? player.server->output.size() - 4000 : 0);

        std::string own = scriptrun::eval(std::string(FINGERPRINT) + "return fingerprint()");
        char ask[] = "fingerprint";
        game::sendchat(ask);
        ASSERT_TRUE(player.frameuntil([&] { return player.server->output.find("fingerprint: ") != std::string::npos; }, 20000))
            << player.server->output;
        const std::string &log = player.server->output;
        size_t from = log.find("fingerprint: ") + 13;
        EXPECT_EQ(log.substr(from, log.find(';', from) - from), own) << log;
        EXPECT_EQ(log.find("dropped"), std::string::npos) << log;
        EXPECT_TRUE(isconnected()) << player.output;
    }

    INSTANTIATE_TEST_SUITE_P(Loss, LossyLink, testing::Values(20, 40),
                             [](const testing::TestParamInfo<int> &info) { return std::to_string(info.param) + "percent"; });
}
