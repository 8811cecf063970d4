// The same registry and message table in the server program: what clients
// send has its (still empty) handlers, what the server sends to clients has
// none here, and characters get their bodies from the game module.
#include "logictest.h"
#include "messages.h"

namespace
{
    using namespace MessageSystem;

    struct ServerSide : MessageTest {};

    TEST_F(ServerSide, EveryCodeIsRegisteredOnceAndClientMessagesEndThePacket)
    {
        for(int code = 1001; code <= 1036; code++) EXPECT_NE(MessageManager::find(code), nullptr) << code;
        std::string log = capturestdout([] { MessageManager::registerAll(); });
        EXPECT_TRUE(contains(log, "LoginRequest (1003) is registered already")) << log;
        EXPECT_EQ(MessageManager::find(1003)->type_code, 1003);

        // A code the server itself sends is not expected from a client.
        vector<uchar> v;
        putint(v, 12);
        ucharbuf p(v.getbuf(), v.length());
        log = capturestdout([&] { EXPECT_TRUE(MessageManager::receive(1004, -1, 3, p)); });
        EXPECT_TRUE(contains(log, "no handler present: YourUniqueId (1004)")) << log;
        EXPECT_TRUE(p.overread());
    }

    TEST_F(ServerSide, CharactersAreGivenBodiesByClientNumber)
    {
        eval("entity_store.add('character', 5, { cn = 2 }) entity_store.add('logic_entity', 6, {})");
        CLogicEntity *character = LogicSystem::getLogicEntity(5);
        ASSERT_NE(character, nullptr);
        fpsent *body = game::getclient(2);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(character->dynamicEntity, body);
        EXPECT_FALSE(body->serverControlled);
        EXPECT_EQ(eval("return CAPI.getyaw(entity_store.get(5))"), "0");
        eval("entity_store.del_all()");
        EXPECT_EQ(LogicSystem::count(), 0);
        EXPECT_EQ(game::getclient(2), nullptr);
    }

    // The writer spells a byte that is no UTF-8 as the character U+0080 to
    // U+00FF, which every player's reader reads in UTF-8: a value holding
    // one is kept so, the same bytes in every world. Any other value is kept
    // as it was given.
    TEST_F(ServerSide, AValueWithBytesThatAreNoUtf8IsKeptAsThePlayersReadIt)
    {
        eval("entity_store.add('logic_entity', 7, {})");
        EXPECT_EQ(eval("local e = entity_store.get(7)\n"
                       "e.tags = { 'Zo\\235', 'caf\\195\\169' }\n"
                       "local sent = json.decode(json.encode(e.tags))\n"
                       "return e.tags[1] == 'Zo\\195\\171' and e.tags[2] == 'caf\\195\\169' and sent[1] == e.tags[1]"),
                  "true");
        EXPECT_EQ(eval("local e, t = entity_store.get(7), { 'caf\\195\\169', 'plain' }\n"
                       "e.tags = t\n"
                       "return rawequal(e.tags, t)"), "true");
        eval("entity_store.del_all()");
    }
}
