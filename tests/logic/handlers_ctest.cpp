// The client's handlers of what the server sends, fed with real encoded
// packets: entities built through the script library, state data, the
// protocol check, edit modes; and data that contradicts what the client
// knows, which is logged and ignored.
#include "logictest.h"
#include "messages.h"
#include "client_system.h"
#include "world.h"
#include "editor.h"
#include "server.h"
#include "game.h"
#include "logic_system.h"
#include "clientsession.h"

#include <functional>


namespace
{
    using namespace MessageSystem;

    // Makes this client number 1 with unique id 40, before its own entity has arrived. The tests
    // below build on these two numbers: a message naming 1 and 40 is about the own player, other
    // numbers are about somebody else.
    struct Handlers : MessageTest
    {
        // The base comes first, because it creates game::player1 if there is none yet.
        void SetUp() override
        {
            MessageTest::SetUp();
            ClientSystem::playerNumber = 1;
            ClientSystem::uniqueId = 40;
            game::player1->clientnum = 1;
            ClientSystem::playerLogicEntity = nullptr;
        }

        // The pointer to the own entity is dropped before the base frees the entities, so it never
        // points at a freed one. The numbers are put back afterwards, since they are globals that
        // would make the next test start as client 1.
        void TearDown() override
        {
            ClientSystem::playerLogicEntity = nullptr;
            MessageTest::TearDown();
            game::player1->clientnum = -1;
            game::player1->uniqueId = UID_UNBOUND;
            ClientSystem::playerNumber = ClientSystem::uniqueId = -1;
            ClientSystem::editingAlone = false;
        }
    };

    // A packet of messages as the server writes them.
    struct packet
    {
        // Each call appends one field and returns the packet, so a message reads as a chain in
        // wire order: code first, then its fields. Several messages may follow one another in the
        // same packet without any separator.
        vector<uchar> bytes;
        packet &i(int n) { putint(bytes, n); return *this; }
        packet &s(const char *t) { sendstring(t, bytes); return *this; }
        // Coordinates travel as whole sixteenths, cut off towards zero: 512.5 is sent as 8200 and
        // -0.0625 as -1.
        packet &x16(float v) { return i(int(v * 16)); }
    };

    // The client's parse of a packet's typed messages: code after code
    // until the bytes run out. Returns what the parse logged.
    std::string parse(packet &pk, int *leftover = nullptr)
    {
        // The buffer is a view of the packet's bytes, not a copy, so the packet has to outlive the
        // loop. A code that receive does not know ends the loop, because the length of its message
        // is unknown too.
        ucharbuf p(pk.bytes.getbuf(), pk.bytes.length());
        std::string log = capturestdout([&] {
            while(p.remaining() > 0) if(!MessageManager::receive(getint(p), ClientSystem::playerNumber, -1, p)) break;
        });
        // Tells a parse that used up or dropped the rest of the packet (0) from one that stopped
        // with bytes unread.
        if(leftover) *leftover = p.remaining();
        return log;
    }

    // Client number -1 stands for an entity without a client, which becomes a plain script entity;
    // number 3 gives a character, bound to the player record of client 3. The state arrives as
    // JSON text and is checked through the script's own store, so both sides must agree on the
    // entity.
    TEST_F(Handlers, ACompleteEntityIsBuiltByTheScriptsAndGetsItsState)
    {
        packet pk;
        pk.i(1018).i(-1).i(60).s("logic_entity").s("{\"tags\": [\"x\"]}");
        pk.i(1018).i(3).i(61).s("character").s("{\"model_name\": \"hero\"}");
        parse(pk);
        CLogicEntity *script = LogicSystem::getLogicEntity(60), *character = LogicSystem::getLogicEntity(61);
        ASSERT_TRUE(script && character);
        EXPECT_EQ(script->getType(), LE_NONMEKEL);
        EXPECT_EQ(character->getType(), LE_DYNAMIC);
        EXPECT_EQ(character->dynamicEntity, game::getclient(3));
        EXPECT_EQ(eval("return entity_store.get(60).state_data.tags[1]"), "x");
        EXPECT_EQ(eval("return entity_store.get(61).state_data.model_name"), "hero");
        EXPECT_EQ(eval("return entity_store.get(61).cn"), "3");

        // Sent again, the entity only takes the new state.
        packet again;
        // Same id and class as before with another model name. The pointer must stay the same and
        // the count must stay 2: a rebuilt entity would leave other holders of the pointer with a
        // freed object.
        again.i(1018).i(3).i(61).s("character").s("{\"model_name\": \"villain\"}");
        parse(again);
        EXPECT_EQ(LogicSystem::getLogicEntity(61), character);
        EXPECT_EQ(eval("return entity_store.get(61).state_data.model_name"), "villain");
        EXPECT_EQ(LogicSystem::count(), 2);

        // Removing the character takes the record of client 3 along with it.
        packet removal;
        removal.i(1020).i(61);
        parse(removal);
        capturestdout([] { EXPECT_EQ(LogicSystem::getLogicEntity(61), nullptr); });
        EXPECT_EQ(game::getclient(3), nullptr);
    }

    // Client 1 and id 40 are the fixture's own numbers, so the entity is tied to the existing
    // game::player1 and the scripts learn which id is the player's.
    TEST_F(Handlers, TheOwnPlayersEntityIsLinked)
    {
        packet pk;
        pk.i(1018).i(1).i(40).s("player").s("{}");
        parse(pk);
        CLogicEntity *own = LogicSystem::getLogicEntity(40);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(ClientSystem::playerLogicEntity, own);
        EXPECT_EQ(own->dynamicEntity, game::player1);
        EXPECT_EQ(eval("return entity_store.player_uid"), "40");
    }

    // Freed entities leave nothing behind that the client would reach
    // through them later in the frame.
    TEST_F(Handlers, AFreedEntityIsNoLongerThePlayersOrTheTarget)
    {
        packet pk;
        pk.i(1018).i(1).i(40).s("player").s("{}");
        pk.i(1018).i(-1).i(41).s("logic_entity").s("{}");
        parse(pk);
        ASSERT_NE(ClientSystem::playerLogicEntity, nullptr);
        // The target is set through the script interface, because that is also where a stale one
        // would be read back after the clear.
        EXPECT_EQ(eval("return CAPI.set_targeted_entity(41)"), "true");
        EXPECT_EQ(eval("return CAPI.get_target_entity_uid()"), "41");
        // Frees both entities at once. The player pointer and the target must be reset by this
        // call itself, as nothing else runs before the checks.
        capturestdout([] { LogicSystem::clear(); });
        EXPECT_EQ(ClientSystem::playerLogicEntity, nullptr);
        EXPECT_EQ(eval("return CAPI.get_target_entity_uid()"), "nil");
        // The fixture's level is WARNING, which would hide the message looked for here.
        // LogicTest::TearDown puts the saved level back.
        logger::current_level = logger::INFO;
        std::string log = capturestdout([] { game::moveControlledEntities(); });
        EXPECT_TRUE(contains(log, "Player does not yet exist")) << log;
    }

    // Id 40 is this client's, but the message gives it to client 2. The refusal must still read
    // the whole message, so that the 1004 behind it is found at the right byte and sets the id to
    // 41.
    TEST_F(Handlers, TheOwnIdGivenToAnotherClientIsIgnored)
    {
        packet pk;
        pk.i(1018).i(2).i(40).s("player").s("{}").i(1004).i(41);
        std::string log = parse(pk);
        EXPECT_TRUE(contains(log, "The player's own entity 40 is given to client 2, not to this one (1); ignored")) << log;
        capturestdout([] { EXPECT_EQ(LogicSystem::getLogicEntity(40), nullptr); });
        EXPECT_EQ(ClientSystem::playerLogicEntity, nullptr);
        EXPECT_EQ(ClientSystem::uniqueId, 41) << "the next message is read as usual";
    }

    // An unknown class is refused for both kinds of entity, each with its own log line, and the
    // parse goes on to the next message. The count of 0 shows that no half-built entity stays in
    // the registry.
    TEST_F(Handlers, EntitiesTheScriptsCannotBuildAreIgnored)
    {
        packet pk;
        pk.i(1018).i(-1).i(62).s("no_such_class").s("{}");
        // An extent carries its id, class and state, then three coordinates in sixteenths and four
        // whole attributes. All of them have to be there even for a class that does not exist, or
        // the message would be refused as cut short instead.
        pk.i(1021).i(63).s("no_such_class").s("{}").x16(1).x16(2).x16(3).i(0).i(0).i(0).i(0);
        pk.i(1015).i(7);
        std::string log = parse(pk);
        EXPECT_TRUE(contains(log, "Received a LogicEntityCompleteNotification for a LogicEntity that cannot be created: 62 - no_such_class. Ignoring")) << log;
        EXPECT_TRUE(contains(log, "Received an ExtentCompleteNotification for an extent that cannot be created: 63 - no_such_class. Ignoring")) << log;
        EXPECT_FALSE(contains(log, "unknown entity type")) << log;
        EXPECT_EQ(LogicSystem::count(), 0);
    }

    TEST_F(Handlers, AnExtentArrivesAtItsPlaceWithItsAttributes)
    {
        packet pk;
        // The coordinates are multiples of 1/16, so they survive the trip exactly and can be
        // compared with ==. The last one is the smallest step below zero, the last attribute a
        // negative number: both must keep their sign.
        pk.i(1021).i(64).s("light").s("{\"tags\": []}").x16(512.5f).x16(100).x16(-0.0625f).i(300).i(20).i(30).i(-40);
        parse(pk);
        CLogicEntity *light = LogicSystem::getLogicEntity(64);
        ASSERT_NE(light, nullptr);
        extentity *e = light->staticEntity;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->type, ET_LIGHT);
        EXPECT_EQ(e->o, vec(512.5f, 100, -0.0625f));
        EXPECT_EQ(e->attr1, 300);
        EXPECT_EQ(e->attr4, -40);
        EXPECT_EQ(eval("return #entity_store.get(64).state_data.tags"), "0");
    }

    TEST_F(Handlers, AClassWithoutAWorldTypeBecomesAnEmptyEntityQuietly)
    {
        // Every extent class of the library names a real world entity type.
        std::string names = eval("local t = {} for name, c in pairs(entity_classes.classes) do "
                                 "if c._mekel_type ~= 'dynamic' and c._mekel_type ~= 'none' then t[#t + 1] = c._mekel_type end end "
                                 "return table.concat(t, ' ')");
        // With an empty list the loop below would run no check and pass.
        ASSERT_FALSE(names.empty());
        std::string log = capturestdout([&] {
            // Splits the list at its spaces. The last name has no space behind it: find gives
            // npos, the rest of the string is taken and the loop ends.
            for(size_t at = 0; at < names.size();)
            {
                size_t end = names.find(' ', at);
                std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
                EXPECT_GT(findtype(&name[0]), 0) << name;
                at = end == std::string::npos ? names.size() : end + 1;
            }
        });
        EXPECT_EQ(log, "");
        // Scripts that cannot name the type of a class: the fallback is an
        // empty world entity, without the unknown-type report.
        eval("entity_classes.get_mekel_type = function() return nil end");
        // The class itself is a known one; only its type is missing now. The replaced function
        // lives in the Lua state, which LogicTest::SetUp builds anew, so later tests get the real
        // one back.
        packet pk;
        pk.i(1021).i(65).s("light").s("{}").x16(1).x16(1).x16(1).i(0).i(0).i(0).i(0);
        log = parse(pk);
        EXPECT_FALSE(contains(log, "unknown entity type")) << log;
        CLogicEntity *entity = LogicSystem::getLogicEntity(65);
        ASSERT_NE(entity, nullptr);
        ASSERT_NE(entity->staticEntity, nullptr);
        EXPECT_EQ(entity->staticEntity->type, ET_EMPTY);
    }

    // The last field of an update is the client it came from. Origin 2 is another client and -1 is
    // none, so both are taken; origin 1 is this client, and its update is ignored. Key 1 is the
    // one the scripts know as tags.
    TEST_F(Handlers, StateDataUpdatesReachTheStoreButNeverFromThisClient)
    {
        eval("entity_store.add('logic_entity', 66, {})");
        packet pk;
        pk.i(1011).i(66).i(1).s("[\"first\"]").i(2);
        pk.i(1013).i(66).i(1).s("[\"mine\"]").i(1);
        pk.i(1013).i(66).i(1).s("[\"server\"]").i(-1);
        std::string log = parse(pk);
        EXPECT_EQ(eval("return entity_store.get(66).state_data.tags[1]"), "server");
        EXPECT_TRUE(contains(log, "UnreliableStateDataUpdate (1013) names this client (1) as its origin; ignored")) << log;
    }

    TEST_F(Handlers, AnOverlongTextEndsThePacket)
    {
        eval("entity_store.add('logic_entity', 67, {})");
        // 5000 letters and two quotes make 5002 characters, more than a message text may hold.
        std::string huge = "\"" + std::string(5000, 'z') + "\"";
        packet pk;
        pk.i(1011).i(67).i(1).s(huge.c_str()).i(-1);
        // Left unread, these bytes could be taken for a removal.
        pk.i(1020).i(67);
        int leftover = -1;
        std::string log = parse(pk, &leftover);
        EXPECT_TRUE(contains(log, "refusing StateDataUpdate (1011): text too long")) << log;
        // Nothing is left because the refusal drops the rest of the packet, the removal of entity
        // 67 included.
        EXPECT_EQ(leftover, 0);
        EXPECT_NE(LogicSystem::getLogicEntity(67), nullptr) << "nothing after the refused text was parsed";
        EXPECT_EQ(eval("return entity_store.get(67).state_data.tags"), "nil");

        // A text of the largest size that fits still arrives.
        std::string fits = "[\"" + std::string(4995, 'y') + "\"]";
        packet ok;
        ok.i(1011).i(67).i(1).s(fits.c_str()).i(-1);
        parse(ok);
        EXPECT_EQ(eval("return #entity_store.get(67).state_data.tags[1]"), "4995");
    }

    // The end of a packet in the middle of a message would make its
    // missing fields read as 0: entity 0, client 0, mode 0.
    TEST_F(Handlers, AMessageCutShortIsNotActedOn)
    {
        // Entity 0 and client 4 are there to be hit. A removal whose id reads as 0 would delete
        // this entity, and a mode that reads as 0 would take client 4 out of editing and back to
        // CS_DEAD.
        eval("entity_store.add('logic_entity', 0, {})");
        fpsent *other = game::newclient(4);
        other->state = CS_EDITING;
        other->editstate = CS_DEAD;
        // Each case stops before its last field: the removal without its id, the edit mode without
        // the mode, the state update without its origin. The extent ends after the first of its
        // three coordinates.
        struct cutcase { const char *name; std::function<void(packet &)> build; };
        const cutcase cases[] = {
            { "LogicEntityRemoval (1020)", [](packet &pk) { pk.i(1020); } },
            { "EditModeS2C (1029)", [](packet &pk) { pk.i(1029).i(4); } },
            { "YourUniqueId (1004)", [](packet &pk) { pk.i(1004); } },
            { "StateDataUpdate (1011)", [](packet &pk) { pk.i(1011).i(0).i(1).s("[\"x\"]"); } },
            { "ExtentCompleteNotification (1021)", [](packet &pk) { pk.i(1021).i(5).s("light").s("{}").x16(1); } },
        };
        for(const cutcase &c : cases)
        {
            // A packet of its own for each case, since a refused message ends the parse and would
            // hide the cases behind it.
            packet pk;
            c.build(pk);
            std::string log = parse(pk);
            EXPECT_TRUE(contains(log, std::string("refusing ") + c.name + ": message cut short")) << log;
        }
        EXPECT_NE(LogicSystem::getLogicEntity(0), nullptr);
        EXPECT_EQ(other->state, CS_EDITING);
        EXPECT_EQ(ClientSystem::uniqueId, 40);
        EXPECT_EQ(eval("return entity_store.get(0).state_data.tags"), "nil");
        // Only entity 0 is registered, so the extent with id 5 was not built from the fields that
        // did arrive.
        EXPECT_EQ(LogicSystem::count(), 1);
    }

    // The message holds the client number and the protocol version. With the wrong version the
    // client keeps number 1 and sends nothing; with 1001 it takes number 5 and answers with a
    // login request.
    TEST_F(Handlers, TheProtocolVersionIsChecked)
    {
        packet wrong;
        wrong.i(1022).i(5).i(1000);
        std::string log = parse(wrong);
        EXPECT_TRUE(contains(log, "You are using a different network protocol (you: 1001, server: 1000)")) << log;
        EXPECT_EQ(game::player1->clientnum, 1);
        EXPECT_TRUE(logictest::sent().empty());

        packet right;
        right.i(1022).i(5).i(1001);
        parse(right);
        EXPECT_EQ(game::player1->clientnum, 5);
        EXPECT_EQ(ClientSystem::playerNumber, 5);
        // The request is only recorded in the outbox, not sent, so its code can be read back from
        // the bytes.
        std::vector<logictest::message> sent = logictest::sent();
        ASSERT_EQ(sent.size(), 1u);
        ucharbuf p = sent[0].reader();
        EXPECT_EQ(getint(p), 1003) << "the login request follows";
    }

    // Entering edit mode stores the old state in editstate, and leaving it restores that state.
    // Starting from CS_DEAD shows that the state comes from there and is not a fixed one.
    TEST_F(Handlers, EditModesOfOtherClientsComeAndGo)
    {
        fpsent *other = game::newclient(4);
        other->state = CS_DEAD;
        packet on;
        on.i(1029).i(4).i(1);
        parse(on);
        EXPECT_EQ(other->state, CS_EDITING);
        EXPECT_EQ(other->editstate, CS_DEAD);
        packet off;
        // The second message names client 9, which has no record. It must be passed over without
        // harm to client 4.
        off.i(1029).i(4).i(0).i(1029).i(9).i(1);
        parse(off);
        EXPECT_EQ(other->state, CS_DEAD);
    }

    // 1035 has no fields, so its code alone makes the message and has to work as the last bytes of
    // a packet.
    TEST_F(Handlers, SessionMessages)
    {
        packet pk;
        pk.i(1004).i(88).i(1035);
        std::string log = parse(pk);
        EXPECT_EQ(ClientSystem::uniqueId, 88);
        EXPECT_TRUE(ClientSystem::editingAlone);
        EXPECT_TRUE(contains(log, "Server: You are now in private edit mode")) << log;
    }
}
