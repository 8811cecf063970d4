// The logic-entity registry through real Lua scripts run by the real script
// host: entities of the three kinds set up and dismantled by the script
// library, found by unique id and from their engine side.
#include "logictest.h"
#include "client_system.h"
#include "world.h"
#include "server.h"
#include "entities.h"
#include "game.h"
#include "kx_lua.h"
#include "logic_system.h"
#include "clientsession.h"

namespace
{
    // Adds nothing to LogicTest, but the tests compare count() and the storage length with
    // absolute numbers, so each must begin with an empty registry and world.
    struct Registry : LogicTest {};

    // The search resumes one character after the last hit, so overlapping hits count too: "aa" is
    // found twice in "aaa". Used where a message must appear an exact number of times, which
    // contains() cannot tell.
    int occurrences(const std::string &text, const std::string &part)
    {
        int n = 0;
        for(size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
        return n;
    }

    TEST_F(Registry, TheThreeKindsAreSetUpFoundAndDismantled)
    {
        // eval hands results back as text, hence the comparison with "true". In the next two lines
        // the trailing return 1 shows that the chunk ran on past the add.
        ASSERT_EQ(eval("entity_store.add('logic_entity', 10, {}) return #entity_store.save_entities() > 0"), "true");
        ASSERT_EQ(eval("entity_store.add('static_entity', 11, { position = { 100, 200, 300 }, attr1 = 90, attr2 = -1 }) return 1"), "1");
        ASSERT_EQ(eval("entity_store.add('character', 12, { cn = 3 }) return 1"), "1");

        CLogicEntity *script = LogicSystem::getLogicEntity(10);
        CLogicEntity *extent = LogicSystem::getLogicEntity(11);
        CLogicEntity *character = LogicSystem::getLogicEntity(12);
        // The pointers are dereferenced from here on, so a failed lookup has to end the test.
        ASSERT_TRUE(script && extent && character);
        EXPECT_EQ(script->getType(), LE_NONMEKEL);
        EXPECT_EQ(extent->getType(), LE_STATIC);
        EXPECT_EQ(character->getType(), LE_DYNAMIC);
        EXPECT_EQ(LogicSystem::count(), 3);

        // The world entity is in the world's list, under the entity's id.
        ASSERT_NE(extent->staticEntity, nullptr);
        // The pointer itself is looked for in the storage, so a copy with equal fields would not
        // pass.
        EXPECT_NE(entities::storage.find(extent->staticEntity), -1);
        EXPECT_EQ(extent->staticEntity->type, ET_MAPMODEL);
        EXPECT_EQ(extent->staticEntity->o, vec(100, 200, 300));
        EXPECT_EQ(extent->staticEntity->attr1, 90);
        // The overload taking a world entity has to lead back to the same object that the lookup
        // by id gave.
        EXPECT_EQ(LogicSystem::getLogicEntity(*extent->staticEntity), extent);

        // The character's body is the game module's record of client 3.
        fpsent *body = game::getclient(3);
        // The cn = 3 given to the store picked this number. The checks below follow the links both
        // ways, from entity to body and from body to entity, and the id stored in the body has to
        // agree with them.
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(character->dynamicEntity, body);
        EXPECT_EQ(body->uniqueId, 12);
        EXPECT_EQ(body->logicEntity, character);
        EXPECT_EQ(LogicSystem::getLogicEntity(body), character);
        EXPECT_EQ(eval("return tostring(CAPI.getmaxspeed(entity_store.get(12)))"), "100");

        // Each entity keeps its own reference to its script table.
        EXPECT_STREQ(script->getClass(), "logic_entity");
        EXPECT_STREQ(extent->getClass(), "static_entity");
        EXPECT_STREQ(character->getClass(), "character");

        // Removal through the store dismantles the engine side first.
        extentity *world = extent->staticEntity;
        // The extent object must not be used after this deletion, which is why its world entity
        // was fetched beforehand. That one can still be read, because its slot stays in the
        // storage.
        EXPECT_EQ(eval("entity_store.del(11) return entity_store.get(11)"), "nil");
        EXPECT_EQ(LogicSystem::count(), 2);
        EXPECT_EQ(world->type, ET_EMPTY) << "the dismantled world entity keeps its slot";
        EXPECT_NE(entities::storage.find(world), -1);
        EXPECT_FALSE(world->inoctanode);

        // The body goes first; until the scripts unregister the entity it is
        // of no kind rather than pointing at a freed body.
        eval("CAPI.dismantlecharacter(entity_store.get(12))");
        // The character pointer remains usable for the next check: only the body is gone, and the
        // entity stays registered until the store's del(12).
        EXPECT_EQ(game::getclient(3), nullptr) << "another client's body goes with its character";
        EXPECT_EQ(character->getType(), LE_NONE);
        eval("entity_store.del(12)");
        capturestdout([] { EXPECT_EQ(LogicSystem::getLogicEntity(12), nullptr); });
    }

    TEST_F(Registry, DelAllLeavesTheRegistryEmpty)
    {
        // Odd ids become lights and even ones plain logic entities, 20 of each, so del_all has to
        // dismantle entities with and without a world entity in one pass.
        eval("for uid = 1, 40 do entity_store.add(uid % 2 == 0 and 'logic_entity' or 'light', uid, {}) end");
        EXPECT_EQ(LogicSystem::count(), 40);
        eval("entity_store.del_all()");
        EXPECT_EQ(LogicSystem::count(), 0);
        EXPECT_EQ(eval("return next(entity_store.entities)"), "nil");
        // A count of 0 alone would not show that the table lets go of its entries, so each of the
        // 40 ids is looked up as well. The output is captured because failed lookups can log.
        std::string log = capturestdout([] {
            for(int uid = 1; uid <= 40; uid++) EXPECT_EQ(LogicSystem::getLogicEntity(uid), nullptr);
        });
        logger::current_level = logger::INFO;
        log = capturestdout([] { LogicSystem::getLogicEntity(12345); });
        EXPECT_TRUE(contains(log, "Trying to get a non-existant logic entity 12345\r\n")) << log;
    }

    TEST_F(Registry, IdsInOneBucketAndIdZero)
    {
        // 5 and 1029 hash to the same of 1024 buckets.
        eval("entity_store.add('logic_entity', 5, {}) entity_store.add('logic_entity', 1029, {}) entity_store.add('logic_entity', 0, {})");
        // 1029 is 1024 + 5, so both ids share a bucket and have to be told apart by the full id.
        // Id 0 is valid, so a lookup may not take it for "none".
        ASSERT_NE(LogicSystem::getLogicEntity(5), nullptr);
        ASSERT_NE(LogicSystem::getLogicEntity(1029), nullptr);
        ASSERT_NE(LogicSystem::getLogicEntity(0), nullptr);
        EXPECT_EQ(LogicSystem::getLogicEntity(5)->getUniqueId(), 5);
        EXPECT_EQ(LogicSystem::getLogicEntity(1029)->getUniqueId(), 1029);
        eval("entity_store.del(5)");
        // Taking one entry out of a shared bucket must leave the other one reachable.
        EXPECT_NE(LogicSystem::getLogicEntity(1029), nullptr);
    }

    TEST_F(Registry, ASecondRegistrationOfAnIdIsRefused)
    {
        eval("entity_store.add('logic_entity', 7, {})");
        // Kept for comparison: the refusals below must leave this very object registered, not
        // replace it with a new one for the same id.
        CLogicEntity *first = LogicSystem::getLogicEntity(7);
        // Straight through CAPI, as a faulty script or a repeated server
        // message would do it: each kind is refused before anything is built.
        std::string log = output("CAPI.setupnonmekel({ uid = 7 })\n"
                                 "CAPI.setupextent({ uid = 7 }, 1, 10, 10, 10, 0, 0, 0, 0)\n"
                                 "CAPI.setupcharacter({ uid = 7, cn = 4 })");
        // Exactly three, one for each of the calls; a plain search would be content if only one
        // kind were refused.
        EXPECT_EQ(occurrences(log, "registerLogicEntity refused: unique Id 7 is already registered (!logicEntities.access(uniqueId))"), 3) << log;
        EXPECT_EQ(LogicSystem::getLogicEntity(7), first);
        EXPECT_EQ(LogicSystem::count(), 1);
        // The entity registered under id 7 has no world entity, so anything in the storage would
        // have come from the refused setupextent.
        EXPECT_EQ(entities::storage.length(), 0) << "no world entity for a refused extent";
        EXPECT_EQ(game::getclient(4), nullptr) << "no body for a refused character";
    }

    TEST_F(Registry, InvalidIdsAreRefusedWithTheirKind)
    {
        std::string log = output("CAPI.setupextent({ uid = -1 }, 1, 0, 0, 0, 0, 0, 0, 0)\n"
                                 "CAPI.setupcharacter({ uid = -3, cn = 2 })");
        // The letter in parentheses gives the kind: S for an extent, D for a character, and N for
        // an entity of scripts alone. -1 is the highest id refused, as 0 is accepted.
        EXPECT_TRUE(contains(log, "Trying to register an entity with an invalid unique Id: -1 (S)\r\n")) << log;
        EXPECT_TRUE(contains(log, "Trying to register an entity with an invalid unique Id: -3 (D)\r\n")) << log;
        EXPECT_EQ(LogicSystem::count(), 0);
        EXPECT_EQ(entities::storage.length(), 0);
    }

    // Every kind needs an id of 0 or more. An entity of scripts alone with a
    // negative id (a server's entity notification can give one; found by
    // fuzz/clientpackets_fuzz) stayed in the store while its engine side,
    // which the registry could not hold, was lost.
    TEST_F(Registry, TheStoreKeepsNoEntityTheEngineRefused)
    {
        // The results go into Lua globals because each eval is a chunk of its own, and a local
        // would be gone by the time the later checks read it.
        std::string log = output("refused = entity_store.add('light', -5, {})\n"
                                 "character = entity_store.add('player', -6, { cn = 3 })\n"
                                 "script = entity_store.add('logic_entity', -9, {})");
        EXPECT_TRUE(contains(log, "Trying to register an entity with an invalid unique Id: -5 (S)")) << log;
        EXPECT_TRUE(contains(log, "Trying to register an entity with an invalid unique Id: -6 (D)")) << log;
        EXPECT_TRUE(contains(log, "Trying to register an entity with an invalid unique Id: -9 (N)")) << log;
        EXPECT_EQ(eval("return tostring(refused) .. ' ' .. tostring(character)"), "nil nil");
        // The negative ids are looked up as well: a nil result from add would not prove that the
        // table had been taken out of the store.
        EXPECT_EQ(eval("return tostring(entity_store.get(-5)) .. ' ' .. tostring(entity_store.get(-6)) .. ' ' .. tostring(entity_store.get(-9))"),
                  "nil nil nil");
        EXPECT_EQ(LogicSystem::count(), 0);
    }

    TEST_F(Registry, AnEntityTheStoreDoesNotKnowIsRefused)
    {
        // The registry takes its reference to the table from entity_store.get.
        std::string log = output("CAPI.setupnonmekel({ uid = 99 })");
        // Id 99 is valid and free, but it was never added to the store, so the registry has no
        // table to refer to and gives up the registration.
        EXPECT_TRUE(contains(log, "entity_store has no table for 99")) << log;
        capturestdout([] { EXPECT_EQ(LogicSystem::getLogicEntity(99), nullptr); });

        // An extent's world entity does not stay behind in the world.
        log = output("CAPI.setupextent({ uid = 98 }, 1, 10, 10, 10, 0, 0, 0, 0)");
        EXPECT_TRUE(contains(log, "entity_store has no table for 98")) << log;
        // This refusal comes after the world entity was made, unlike the one for a duplicate id,
        // where the storage stays empty. The slot therefore remains, but as ET_EMPTY, out of the
        // octree and without its id.
        ASSERT_EQ(entities::storage.length(), 1);
        EXPECT_EQ(entities::storage[0]->type, ET_EMPTY);
        EXPECT_FALSE(entities::storage[0]->inoctanode);
        EXPECT_EQ(entities::storage[0]->uniqueId, -1);
    }

    TEST_F(Registry, ClearFreesWhatDelAllLeftBehind)
    {
        eval("entity_store.add('logic_entity', 1, {}) entity_store.add('logic_entity', 2, {})");
        // A store that forgets to unregister.
        eval("entity_store.del_all = function() entity_store.entities = {} end");
        // clear() first runs the store's del_all. The replacement above only empties the Lua table
        // and unregisters nothing, so both entities are still in the registry when clear() comes
        // to free the rest.
        std::string log = capturestdout([] { LogicSystem::clear(); });
        EXPECT_TRUE(contains(log, "clear(): 2 logic entities were left after del_all, freeing them")) << log;
        EXPECT_EQ(LogicSystem::count(), 0);
    }

    TEST_F(Registry, ActionsRunWithSecondsAndTheClock)
    {
        // The store's function is replaced by one that writes down its arguments. manageActions
        // takes milliseconds and passes on seconds, 250 / 1000 = 0.25, followed by the current
        // lastmillis.
        eval("entity_store.manage_actions = function(seconds, millis) got = seconds .. ' ' .. millis end");
        // This fixture has no TearDown of its own to restore the clock, so it is saved and put
        // back around the call.
        int saved = lastmillis;
        lastmillis = 4242;
        LogicSystem::manageActions(250);
        lastmillis = saved;
        EXPECT_EQ(eval("return got"), "0.25 4242");
    }

    TEST_F(Registry, UnregisteringTwiceOnlyLogs)
    {
        eval("entity_store.add('logic_entity', 3, {})");
        // Goes straight to the engine, past the store's del. The registry has dropped the entity
        // after this, so the second call meets an id it no longer holds.
        eval("CAPI.unregister_entity(3)");
        EXPECT_EQ(LogicSystem::count(), 0);
        logger::current_level = logger::DEBUG;
        std::string log = output("CAPI.unregister_entity(3)");
        EXPECT_TRUE(contains(log, "UNregisterLogicEntity by UniqueID: 3\r\n")) << log;
        // The second call must not count down again, so the count stays at 0.
        EXPECT_EQ(LogicSystem::count(), 0);
    }

    TEST_F(Registry, TheOwnPlayerKeepsItsBody)
    {
        // The state of a client that has its number and its own unique id, while its body still
        // carries another id. An entity added with id 50 is then recognized as the own player.
        ClientSystem::playerNumber = 2;
        ClientSystem::uniqueId = 50;
        game::player1->clientnum = 2;
        game::player1->uniqueId = 77;  // an id from an earlier binding
        int bodies = game::numdynents();
        logger::current_level = logger::DEBUG;
        // The cn of 9 is deliberately not the own number: for the own player the engine's number 2
        // has to win, and the table is corrected to it further down. The log is kept to explain a
        // failed lookup.
        std::string added = output("entity_store.add('player', 50, { cn = 9 })");
        logger::current_level = logger::WARNING;
        CLogicEntity *own = LogicSystem::getLogicEntity(50);
        ASSERT_NE(own, nullptr) << added;
        EXPECT_EQ(own->dynamicEntity, game::player1);
        // The own body is bound anew from 77 to 50; if it kept the old id, body and entity would
        // disagree about who they are.
        EXPECT_EQ(game::player1->uniqueId, 50);
        EXPECT_EQ(game::numdynents(), bodies) << "no new body";
        EXPECT_EQ(eval("return entity_store.get(50).cn"), "2") << "the own client number is written into the table";
        // Dismantling the own character leaves it in place.
        std::string log;
        logger::current_level = logger::DEBUG;
        log = output("CAPI.dismantlecharacter(entity_store.get(50))");
        EXPECT_TRUE(contains(log, "Not dismantling own client\r\n")) << log;
        EXPECT_EQ(game::getclient(2), game::player1);
        logger::current_level = logger::WARNING;
        eval("entity_store.del(50)");
        // The own player's record and the ClientSystem values are global, so the binding made by
        // this test is undone by hand for the tests that follow.
        game::player1->uniqueId = UID_UNBOUND;
        game::player1->clientnum = -1;
        ClientSystem::playerNumber = ClientSystem::uniqueId = -1;
    }

    TEST_F(Registry, ACharacterWithoutAClientNumberIsRefused)
    {
        // The id 8 is valid, so it is the client number alone that leads to the refusal. Nothing
        // may be registered under the id afterwards.
        std::string log = output("entity_store.add('character', 8, { cn = -1 })");
        EXPECT_TRUE(contains(log, "setupCharacter: character 8 has no client number (clientNumber >= 0), refused")) << log;
        capturestdout([] { EXPECT_EQ(LogicSystem::getLogicEntity(8), nullptr); });
    }

    TEST_F(Registry, StateDataGoThroughTheScriptStore)
    {
        eval("entity_store.add('ambient_sound', 20, {})");
        // By name and by network id (the class's keys in sorted order).
        eval("entity_store.set_state_data(20, 'sound_name', '\"waves.ogg\"')");
        // The store is given JSON text, hence the inner double quotes in the value that was set;
        // they are gone once it is decoded.
        EXPECT_EQ(eval("return entity_store.get(20).state_data.sound_name"), "waves.ogg");
        // sound_name sorts before tags, which gives them the network ids 1 and 2. A new key of the
        // class that sorts ahead of them would shift both, and with them the numbers written out
        // in this test.
        EXPECT_EQ(eval("return entity_classes.key_to_protocol_id('ambient_sound', 'tags')"), "2");
        eval("entity_store.set_state_data(20, 2, '[\"a\", \"b\"]')");
        EXPECT_EQ(eval("return table.concat(entity_store.get(20).state_data.tags, ',')"), "a,b");
        // The whole state at once, as a client receives it.
        eval("entity_store.get(20):update_complete_state_data('{\"sound_name\": \"rain.ogg\", \"tags\": [], \"volume\": 0.5}')");
        // The list had two items from the update before, so the length of 0 shows that an empty
        // array replaces the old value and is not skipped.
        EXPECT_EQ(eval("local s = entity_store.get(20).state_data return s.sound_name .. ' ' .. s.volume .. ' ' .. #s.tags"), "rain.ogg 0.5 0");
        // A change request travels as JSON text under the key's network id.
        eval("entity_store.request_state_change(20, 'sound_name', 'thunder.ogg')");
        std::vector<logictest::message> sent = logictest::sent();
        ASSERT_EQ(sent.size(), 1u);
        // The fields have to be read in the order they were written: the integer 1012, the
        // entity's id 20, the key's network id 1, then the value. It still has its JSON quotes,
        // since it travels undecoded.
        ucharbuf p = sent[0].reader();
        EXPECT_EQ(getint(p), 1012);
        EXPECT_EQ(getint(p), 20);
        EXPECT_EQ(getint(p), 1);
        char value[64];
        getstring(value, p, sizeof(value));
        EXPECT_STREQ(value, "\"thunder.ogg\"");
    }

    TEST_F(Registry, StateDataFromOutsideAreDataNeverCode)
    {
        // The flag is false beforehand and every piece of code in the texts below would set it to
        // true, so its value at the end tells whether any of them was run.
        eval("entity_store.add('logic_entity', 21, {}) pwned = false");
        const char *hostile[] = {
            "pwned = true",
            "loadstring('pwned = true')()",
            "{\"tags\": (function() pwned = true end)()}",
            "{\"tags\": \"unterminated}",
            "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
            "{\"tags\": 1} trailing",
        };
        // Through the store's two entry points.
        for(const char *text : hostile)
        {
            // The text is handed over as a Lua global and not pasted into the chunk, where its
            // quotes would need escaping and the test itself would compile it as code. pop(1)
            // takes the globals table off the stack again.
            lua::engine.getg("_G").t_set("hostile_text", text).pop(1);
            std::string log = output("entity_store.set_state_data(21, 'tags', hostile_text)\n"
                                     "entity_store.get(21):update_complete_state_data(hostile_text)");
            EXPECT_TRUE(contains(log, "refused")) << text << "\n" << log;
        }
        EXPECT_EQ(eval("return pwned"), "false");
        // A refused text must not leave a part of its value behind; the key was never set before,
        // so it has to be nil still.
        EXPECT_EQ(eval("return entity_store.get(21).state_data.tags"), "nil");
    }

    // What the library's reader makes of JSON texts, each shown item by item.
    TEST_F(Registry, JsonArraysKeepTheirPlaces)
    {
        // The loop runs over the places 1 to 4 and does not use #v, because Lua's length of a
        // table with nil gaps is not dependable. A null is thus shown as "nil" in its own place,
        // and an error from the reader as "refused".
        eval("function shown(text) "
             "  local v, err = json.decode(text) if err then return 'refused' end "
             "  local parts = {} for i = 1, 4 do parts[i] = tostring(v[i]) end "
             "  return table.concat(parts, ' ') end");
        struct jsoncase { const char *text, *shown; };
        // The first three rows are valid. In the others a comma is superfluous or missing, or a
        // key has no colon, and the reader must refuse the whole text, not return what it had read
        // up to there.
        const jsoncase cases[] = {
            { "[null, 1, null, \"b\"]", "nil 1 nil b" },
            { "[true, false, null, 0]", "true false nil 0" },
            { "[]", "nil nil nil nil" },
            { "[1,]", "refused" },
            { "[, 1]", "refused" },
            { "[1 2]", "refused" },
            { "{\"1\": 1,}", "refused" },
            { "{\"1\" 1}", "refused" },
        };
        for(const jsoncase &c : cases)
        {
            lua::engine.getg("_G").t_set("json_text", c.text).pop(1);
            EXPECT_EQ(eval("return shown(json_text)"), c.shown) << c.text;
        }
        // The null keeps its place in an inner array too. If it were dropped, the 4 would move up
        // to index 2 and this lookup would give nil.
        EXPECT_EQ(eval("return json.decode('[1, [2, null, 4]]')[2][3]"), "4");
    }

    TEST_F(Registry, StateDataOverTheLimitAreRefused)
    {
        eval("entity_store.add('logic_entity', 22, {})");
        // The clients read texts of at most 4999 characters: a value kept is
        // one they can be sent.
        EXPECT_EQ(eval("entity_store.set_state_data(22, 'tags', '\"' .. string.rep('x', 4997) .. '\"') "
                       "return #entity_store.get(22).state_data.tags"), "4997");
        // With its two quotes the text has 4999 + 2 = 5001 characters, one over the limit of 5000
        // for incoming text. The value of 4997 accepted above comes to 4999, the longest that
        // passes both limits.
        std::string log = output("entity_store.set_state_data(22, 'tags', '\"' .. string.rep('y', 4999) .. '\"')");
        EXPECT_TRUE(contains(log, "5001 characters, more than 5000; refused")) << log;
        // 4998 + 2 = 5000 characters pass the first limit but are one too many for sending to the
        // clients, so the second check has to catch this value.
        log = output("entity_store.set_state_data(22, 'tags', '\"' .. string.rep('z', 4998) .. '\"')");
        EXPECT_TRUE(contains(log, "more than 4999 characters as sent to the clients; refused")) << log;
        // Both refusals leave the value accepted earlier in place.
        EXPECT_EQ(eval("return #entity_store.get(22).state_data.tags"), "4997");
    }

    TEST_F(Registry, SavedEntitiesAreJsonToAnIndependentReader)
    {
        // Three entities are added, but only the first two are expected in the saved text: the
        // character is left out.
        eval("entity_store.add('static_entity', 30, {})"
             "entity_store.add('logic_entity', 31, {})"
             "entity_store.add('character', 32, { cn = 1 })");
        // Once C++ and Lua have both resolved their escapes, the name ends in a backslash, a
        // newline, a tab and the bytes 1, 128 and 255. The tables cover a list, a map with a very
        // large number, an empty table and deep nesting.
        eval("local s = entity_store.get(30).state_data\n"
             "s.model_name = 'tree \"oak\"\\\\\\n\\t\\1\\128\\255'\n"
             "s.tags = { 'a', 'b' } s.weights = { x = 1.5, y = -2, big = 1e300 } s.empty = {}\n"
             "entity_store.get(31).state_data.tags = { { 1, { 2, { true, false } } } }");
        std::string text = eval("return entity_store.save_entities()");
        testsupport::tempdir dir;
        testsupport::writefile(dir.file("entities.json"), text);
        // Each saved entity is an array of id, class and state data, so d[0][2] is the state of
        // entity 30. The first 10 characters of the name are printed as they are and the rest as
        // code points, to keep control characters out of the output.
        testsupport::runresult parsed = testsupport::shell("python3 -c 'import json,sys; d = json.load(open(sys.argv[1])); "
            "m = d[0][2][\"model_name\"]; print(len(d), d[0][0], d[0][1], m[:10], [ord(c) for c in m[10:]], d[0][2][\"weights\"][\"x\"], d[1][2][\"tags\"][0][1][1][0])' "
            + dir.file("entities.json"));
        EXPECT_EQ(parsed.status, 0) << parsed.output << text;
        // The leading 2 is the number of entities saved. 92, 10, 9 and 1 are the escaped
        // characters, and 128 and 255 show that bytes which are not UTF-8 were written as the
        // characters with those code points. True is the innermost value of the nested tags.
        EXPECT_EQ(parsed.output, "2 30 static_entity tree \"oak\" [92, 10, 9, 1, 128, 255] 1.5 True\n") << text;
        testsupport::runresult tool = testsupport::shell("python3 -m json.tool " + dir.file("entities.json") + " > /dev/null");
        EXPECT_EQ(tool.status, 0) << tool.output;
        // And back through the library's own reader as the same characters:
        // the bytes that are no UTF-8 as U+0080 and U+00FF, in UTF-8.
        EXPECT_EQ(eval("local d = json.decode(entity_store.save_entities()) "
                       "return d[1][3].model_name == 'tree \"oak\"\\\\\\n\\t\\1\\194\\128\\195\\191'"), "true");
    }
}
