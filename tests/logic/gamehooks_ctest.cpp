// The game module's hooks that reach the script library: a player's name
// as users see it comes from its entity, and the frame's game pass draws
// the characters through their classes, once the client is logged in.
#include "logictest.h"
#include "gamehooks.h"
#include "clientsession.h"
#include "messages.h"
#include "serversends.h"

namespace
{
    struct GameHooks : LogicTest
    {
        void TearDown() override
        {
            ClientSystem::loggedIn = false;
            ClientSystem::uniqueId = ClientSystem::playerNumber = -1;
            game::player1->clientnum = -1;
            game::player1->uniqueId = UID_UNBOUND;
            LogicTest::TearDown();
        }

        // The own player's entity as the server sends it, before the
        // login is answered: the own body, client number 2, unique id 31.
        void ownplayer(const char *klass)
        {
            serversends::greet(2, 31);
            serversends::entity(2, 31, klass);
            ASSERT_NE(ClientSystem::playerLogicEntity, nullptr);
        }
    };
}

TEST_F(GameHooks, ANameIsTheOneItsEntityCarriesTheOwnOneHighlighted)
{
    ownplayer("player");
    output("entity_store.add('player', 30, { cn = 4 })");
    // As the server tells the names.
    run("entity_store.set_state_data(30, '_name', '\"Alice\"') entity_store.set_state_data(31, '_name', '\"Bob\"')");
    fpsent *alice = game::getclient(4);
    ASSERT_NE(alice, nullptr);
    EXPECT_STREQ(game::colorname(alice), "Alice");
    EXPECT_STREQ(game::colorname(game::player1), "\f1Bob");
    EXPECT_STREQ(game::colorname(alice, "given"), "given");
    // A record without an entity has no name to show.
    fpsent *nobody = game::newclient(5);
    ASSERT_NE(nobody, nullptr);
    EXPECT_STREQ(game::colorname(nobody), "");
}

TEST_F(GameHooks, TheGamePassDrawsTheCharactersButTheOwnInFirstPerson)
{
    run("drawn = {} "
        "entity_classes.register('statue', 'dynamic', {}, {}, { render = function(self) drawn[#drawn + 1] = self.uid end })");
    ownplayer("statue");
    output("entity_store.add('statue', 40, { cn = 6 }) entity_store.add('logic_entity', 41, {})");
    int saved = logger::current_level;
    logger::current_level = logger::INFO;
    std::string log = capturestdout([] { game::rendergame(true); });
    logger::current_level = saved;
    EXPECT_TRUE(contains(log, "Not logged in remotely, so not rendering")) << log;
    EXPECT_EQ(eval("return #drawn"), "0");
    serversends::arrive([] { MessageSystem::send_LoginResponse(2, true, false); });
    ASSERT_TRUE(ClientSystem::loggedIn);
    game::rendergame(true);
    EXPECT_EQ(eval("return table.concat(drawn, ' ')"), "40");
}
