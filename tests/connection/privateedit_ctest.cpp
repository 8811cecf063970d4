// Private edit mode (the edits that never travel: height-map and blend
// brushes, the variant-slot commands) through a real server program: a
// player alone there has it, and loses it when another player comes; a
// player who joins a shared world is never given it; the server's NPCs,
// which edit nothing, leave a player alone.
#include "playerlogin.h"
#include "player.h"

#include "game.h"
#include "gameprotocol.h"
#include "scriptrun.h"

#include <gtest/gtest.h>

namespace
{
    bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

    const char REFUSED[] = "You must be in private edit mode for that";

    TEST(PrivateEditMode, OnlyAPlayerAloneOnTheServerHasIt)
    {
        playerlogin::session alone;
        ASSERT_TRUE(alone.login()) << alone.output;
        ASSERT_TRUE(alone.edittoggle());
        ASSERT_TRUE(alone.frameuntil([] { return scriptrun::eval("return CAPI.hasprivedit()") == "true"; }, 10000))
            << alone.output;
        EXPECT_TRUE(has(alone.output, "Server: You are now in private edit mode")) << alone.output;
        EXPECT_FALSE(has(scriptrun::output("CAPI.compactvslots()"), REFUSED));

        serverflow::player other;
        other.alongside = [&] { alone.frame(); };
        ASSERT_TRUE(other.connect(alone.port));
        ASSERT_TRUE(other.login());
        other.entities(other.scenario);
        // The other player in this world ends what only a world of one's own
        // allows, and the other player is not given it either.
        ASSERT_TRUE(alone.frameuntil([] { return game::othersshareworld(); }, 10000)) << alone.output;
        EXPECT_TRUE(has(scriptrun::output("CAPI.compactvslots()"), REFUSED));
        other.send(rawnet::bytes().i(serverflow::REQUESTPRIVATEEDITMODE));
        other.pump(1000);
        EXPECT_TRUE(other.all(serverflow::NOTIFYPRIVATEEDITMODE).empty()) << alone.server->output;
    }

    TEST(PrivateEditMode, AnNpcInTheWorldLeavesThePlayerAlone)
    {
        playerlogin::session alone;
        alone.mapscript = "if SERVER then bot = CAPI.npcadd('character') end\n";
        ASSERT_TRUE(alone.login()) << alone.output;
        ASSERT_TRUE(alone.edittoggle());
        auto npcbody = [] { return game::players.length() > 1; };
        ASSERT_TRUE(alone.frameuntil([&] { return npcbody() && scriptrun::eval("return CAPI.hasprivedit()") == "true"; }, 10000))
            << alone.output << alone.server->output;
        EXPECT_FALSE(game::othersshareworld());
        EXPECT_FALSE(has(scriptrun::output("CAPI.compactvslots()"), REFUSED));
    }
}
