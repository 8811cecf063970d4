// One logic entity's accessors, through the entity family of CAPI where the
// scripts reach them: attributes, body fields, position and size, models,
// attachments, animation and sound.
#include "logictest.h"
#include "world.h"
#include "restore.h"
#include "model.h"
#include "game.h"
#include "kx_world.h"
#include "logic_system.h"

namespace
{
    // A model whose mesh box is fixed, to see what the accessors make of it.
    struct boxmodel : model
    {
        // The two vectors calcbb hands back, a centre and half sizes, so a test can work out each
        // expected box by hand.
        vec center, radius;
        // Counts the calls to calcbb, which lets a test tell a box kept by the base class from one
        // computed again.
        int calcs = 0;
        boxmodel(const vec &center, const vec &radius) : center(center), radius(radius) {}
        // The frame is ignored: whatever is asked for, the answer is the fixed box and one more on
        // the count.
        void calcbb(int frame, vec &c, vec &r) override { c = center; r = radius; calcs++; }
        void render(int, int, int, const vec &, float, float, dynent *, modelattach *, const vec &, const vec &, float) override {}
        bool load() override { return true; }
        const char *name() const override { return "box"; }
        int type() const override { return MDL_OBJ; }
    };

    // Entities are made through the script's entity_store and then looked up by uid on the engine
    // side, so a test can write through one side and check the other.
    struct Accessors : LogicTest
    {
        // Makes an entity and returns the engine's object for it. Both cls and fields are pasted
        // into Lua source: cls stands inside single quotes, and fields has to be a complete table
        // constructor.
        CLogicEntity *extent(int uid, const char *cls = "static_entity", const char *fields = "{ attr2 = -1 }")
        {
            eval(std::string("entity_store.add('") + cls + "', " + std::to_string(uid) + ", " + fields + ")");
            return LogicSystem::getLogicEntity(uid);
        }
    };

    // Each write through CAPI is checked against the static entity's own field, and inoctanode
    // shows whether the entity is linked in the octree afterwards.
    TEST_F(Accessors, AttributesAreSixteenBitsAndRelinkTheEntity)
    {
        CLogicEntity *e = extent(1, "light", "{ position = { 10, 10, 10 } }");
        ASSERT_NE(e, nullptr);
        // 70000 does not fit in sixteen bits: 70000 - 65536 leaves 4464, which both the getter and
        // the field must show.
        eval("CAPI.setattr1(entity_store.get(1), 70000)");
        EXPECT_EQ(eval("return CAPI.getattr1(entity_store.get(1))"), "4464");
        EXPECT_EQ(e->staticEntity->attr1, 4464);
        EXPECT_TRUE(e->staticEntity->inoctanode);
        // The FAST_ setter writes the same kind of field, and a negative value keeps its sign.
        eval("CAPI.FAST_setattr3(entity_store.get(1), -5)");
        EXPECT_EQ(e->staticEntity->attr3, -5);
        // While a map loads, attribute changes leave the octree alone.
        world::loading = true;
        // Unlinked by hand first. Were the entity still in the octree, inoctanode would be true
        // whatever setattr2 did, and the check below would prove nothing.
        removeentity(e->staticEntity);
        eval("CAPI.setattr2(entity_store.get(1), 9)");
        EXPECT_FALSE(e->staticEntity->inoctanode);
        eval("CAPI.setextent0(entity_store.get(1), { 20, 30, 40 })");
        EXPECT_TRUE(e->staticEntity->inoctanode) << "setextent0 relinks regardless";
        // Put back before the remaining reads. The checks above are EXPECTs, which do not leave
        // the test on failure, so a failed one cannot skip this line.
        world::loading = false;
        EXPECT_EQ(eval("local p = CAPI.getextent0(entity_store.get(1)) return p[1] .. ',' .. p[2] .. ',' .. p[3]"), "20,30,40");
        // No collision width has been given to this entity, and the getter shows that as -1.
        EXPECT_EQ(eval("return CAPI.getcollisionradw(entity_store.get(1))"), "-1");
    }

    TEST_F(Accessors, BodyFieldsKeepTheirOwnTypes)
    {
        eval("entity_store.add('character', 2, { cn = 5 })");
        CLogicEntity *e = LogicSystem::getLogicEntity(2);
        ASSERT_NE(e, nullptr);
        fpsent *d = static_cast<fpsent *>(e->dynamicEntity);
        // The values are picked to show each field's width: 255 in eight signed bits is -1, 260
        // keeps its low eight bits and becomes 4, and 2.5 has to survive as a float. The script's
        // yawing lands in turn_move.
        eval("local c = entity_store.get(2) CAPI.setmove(c, 255) CAPI.setyawing(c, -1) CAPI.setclientstate(c, 260) CAPI.setradius(c, 2.5)");
        EXPECT_EQ(d->move, -1);
        EXPECT_EQ(eval("return CAPI.getmove(entity_store.get(2))"), "-1");
        EXPECT_EQ(d->turn_move, -1);
        EXPECT_EQ(d->state, 4);
        EXPECT_FLOAT_EQ(d->radius, 2.5f);
        eval("CAPI.setmapdefinedposdata(entity_store.get(2), -1)");
        // The field is unsigned, so -1 is stored with all 32 bits set, and the getter turns it
        // back into -1 for the script.
        EXPECT_EQ(d->mapDefinedPositionData, 0xFFFFFFFFu);
        EXPECT_EQ(eval("return CAPI.getmapdefinedposdata(entity_store.get(2))"), "-1");

        // Scripts give the feet, the engine keeps the eyes.
        d->deltapos = vec(5, 5, 5);
        eval("CAPI.setdynent0(entity_store.get(2), { 1, 2, 3 })");
        // The feet at z 3 become eyes at z 17, an eye height of 14; getdynent0 below takes the
        // same 14 off again.
        EXPECT_EQ(d->o, vec(1, 2, 17));
        // newpos has to follow o and deltapos has to drop to zero, or a trace of the earlier
        // position would outlive the move. deltapos was made non-zero above so that the reset
        // shows.
        EXPECT_EQ(d->newpos, d->o);
        EXPECT_TRUE(d->deltapos.iszero());
        EXPECT_EQ(eval("local p = CAPI.getdynent0(entity_store.get(2)) return p[1] .. ',' .. p[2] .. ',' .. p[3]"), "1,2,3");
        EXPECT_EQ(eval("return CAPI.getping(entity_store.get(2))"), "0");
    }

    TEST_F(Accessors, AnAccessorNeedsItsEnginePart)
    {
        // Entity 3 has neither engine part, and entity 4 has a body but no world entity, so each
        // can fail one kind of accessor. eval hands back the error text.
        eval("entity_store.add('logic_entity', 3, {}) entity_store.add('character', 4, { cn = 6 })");
        EXPECT_TRUE(contains(eval("CAPI.getattr1(entity_store.get(4))"), "getattr1 needs an entity with a world entity"));
        EXPECT_TRUE(contains(eval("CAPI.setyaw(entity_store.get(3), 5)"), "setyaw needs an entity with a moving body"));
        // A bare table with a uid is enough to reach the lookup, which then fails on the number.
        EXPECT_TRUE(contains(eval("CAPI.getyaw({ uid = 404 })"), "Cannot find CLE for entity 404"));
        EXPECT_TRUE(contains(eval("CAPI.setupcharacter(5)"), "table"));
    }

    TEST_F(Accessors, SetUpLeavesOnlyTheEntitysOwnReference)
    {
        // The binding's reference goes back when the set-up returns: rounds
        // of set-up and removal do not grow the script registry.
        // Counted key by key: the length of a table with a released slot
        // in it may be any border, whichever way the table is laid out.
        const char *const count = "local n = 0 for k in pairs(debug.getregistry()) do if type(k) == 'number' then n = n + 1 end end return n";
        // One round before the baseline, so that entries left by the very first add and del are
        // counted in it and not taken for growth.
        eval("entity_store.add('logic_entity', 6, {}) entity_store.del(6)");
        std::string before = eval(count);
        // The same uid is used fifty times; a single reference kept per round would raise the
        // count by 50.
        eval("for i = 1, 50 do entity_store.add('light', 6, {}) entity_store.del(6) end");
        EXPECT_EQ(eval(count), before);
        eval("entity_store.add('logic_entity', 6, {})");
        // Lua's own markers for no reference and for nil are negative, so zero or more means a
        // real registry slot is held.
        EXPECT_GE(LogicSystem::getLogicEntity(6)->luaRef, 0);
    }

    TEST_F(Accessors, RadiusAndOrigin)
    {
        eval("entity_store.add('character', 7, { cn = 7 })");
        CLogicEntity *character = LogicSystem::getLogicEntity(7);
        // A body radius of 50 must not show through: getRadius answers 10 for a character
        // regardless of this field.
        static_cast<fpsent *>(character->dynamicEntity)->radius = 50;
        EXPECT_EQ(character->getRadius(), 10);
        EXPECT_EQ(extent(8, "light")->getRadius(), 8);

        // With attr2 at -1 there is no model to measure, so the radius falls back to 8 with a
        // warning and the origin is the plain position.
        CLogicEntity *mm = extent(9, "static_entity", "{ position = { 100, 100, 100 }, attr2 = -1 }");
        std::string log = capturestdout([&] {
            EXPECT_EQ(mm->getRadius(), 8);
            EXPECT_EQ(mm->getOrigin(), vec(100, 100, 100));
        });
        EXPECT_TRUE(contains(log, "Invalid mapmodel model, cannot find radius")) << log;

        boxmodel tree(vec(1, 2, 3), vec(4, 5, 6));
        tree.collideheight = 20;
        mm->theModel = &tree;
        // x and y add the mesh centre, 100 + 1 and 100 + 2, while z takes half the collide height
        // in place of the mesh centre's 3.
        EXPECT_EQ(mm->getOrigin(), vec(101, 102, 110)) << "collide height 20 puts the centre 10 up";
        // The radius is the sum of the x and y half sizes, 4 + 5.
        EXPECT_FLOAT_EQ(mm->getRadius(), 9);
        // A collide radius replaces the mesh box sideways: the centre's x and y offsets drop out
        // and the radius becomes 3 + 3.
        tree.collideradius = 3;
        EXPECT_EQ(mm->getOrigin(), vec(100, 100, 110));
        EXPECT_FLOAT_EQ(mm->getRadius(), 6);
        // Turned by its yaw: (6, 5) at 45 degrees spans 11 / sqrt(2) each way.
        mm->staticEntity->attr1 = 45;
        // Zero switches back to the mesh box, which bbextend then widens from (4, 5) to (6, 5).
        tree.collideradius = 0;
        tree.bbextend = vec(2, 0, 0);
        // Both half sizes are 11 / sqrt(2), so their sum is 22 / sqrt(2), or 11 * sqrt(2), about
        // 15.56.
        EXPECT_NEAR(mm->getRadius(), 11 * sqrtf(2), 1e-4);
        EXPECT_EQ(tree.calcs, 1) << "the frame-0 box is computed once";

        // Per-entity boxes come from the entity, or while unset its script.
        tree.perentitycollisionboxes = true;
        eval("entity_store.get(9).collision_radius_width = 4 entity_store.get(9).collision_radius_height = 10");
        vec c, r;
        tree.collisionbox(0, c, r, mm);
        // The height of 10 counts as a half size: the box is centred 10 up and reaches 10 each
        // way, so it stands on the entity's position. The 45 degree yaw is not applied here.
        EXPECT_EQ(c, vec(0, 0, 10));
        EXPECT_EQ(r, vec(4, 4, 10));
        // The script's values are read once and kept; a later change of the
        // table alone does not reach them, the setters do (below).
        EXPECT_EQ(mm->collisionRadiusWidth, 4) << "the script values are cached";
        EXPECT_EQ(mm->collisionRadiusHeight, 10);
        eval("entity_store.get(9).collision_radius_width = 7");
        tree.collisionbox(0, c, r, mm);
        EXPECT_EQ(r, vec(4, 4, 10)) << "read from the cache, not the script";
        tree.boundbox(0, c, r, nullptr);
        EXPECT_EQ(r, vec(6, 5, 6)) << "without an entity, the mesh box plus its extension";
        eval("CAPI.setcollisionradw(entity_store.get(9), 2) CAPI.setcollisionradh(entity_store.get(9), 3)");
        // Yaw goes back to 0 so that the radius is the plain sum 2 + 2; turned by 45 degrees the
        // same box would give a larger one.
        mm->staticEntity->attr1 = 0;
        EXPECT_FLOAT_EQ(mm->getRadius(), 4);
        // The per-entity height of 3 lifts the origin by all of 3, whereas the model's
        // collideheight was halved.
        EXPECT_EQ(mm->getOrigin(), vec(100, 100, 103));
        // tree is a local, so the entity must let go of it before the test returns.
        mm->theModel = nullptr;
        removeentity(mm->staticEntity);
    }

    TEST_F(Accessors, AttachmentsAreParsedAndOwned)
    {
        CLogicEntity *e = extent(10, "light");
        // One script table and the entries it should give, side by side: tracked is true where the
        // tag began with an asterisk, which is itself stripped from the tag.
        struct attachcase { const char *lua; std::vector<std::string> tags, names; std::vector<bool> tracked; };
        const attachcase cases[] = {
            { "{}", {}, {}, {} },
            { "{ '*tag_weapon,gun', 'hat' }", { "tag_weapon", "hat" }, { "gun", "" }, { true, false } },
            { "{ 'a,m1', 'b,m2', 'c,m3,ignored' }", { "a", "b", "c" }, { "m1", "m2", "m3" }, { false, false, false } },
            { "{ 'x', '', 'y' }", { "x", "y" }, { "", "" }, { false, false } },
        };
        // All cases use the same entity, so each call must fully replace the list before it; going
        // from three entries to two also checks that the end marker moves down.
        for(const attachcase &c : cases)
        {
            eval(std::string("CAPI.setattachments(entity_store.get(10), ") + c.lua + ")");
            size_t n = 0;
            for(; e->attachments[n].tag; n++)
            {
                // Stops before c.tags is read past its end, should the parser give more entries
                // than expected.
                ASSERT_LT(n, c.tags.size()) << c.lua;
                EXPECT_EQ(e->attachments[n].tag, c.tags[n]);
                EXPECT_EQ(e->attachments[n].name, c.names[n]);
                EXPECT_EQ(e->attachments[n].pos != nullptr, c.tracked[n]);
                // A tracked entry points at the slot of the same index in the entity's own array,
                // so the position can be written there and read back by tag.
                if(c.tracked[n]) { EXPECT_EQ(e->attachments[n].pos, &e->attachmentPositions[n]); }
            }
            EXPECT_EQ(n, c.tags.size()) << c.lua;
            EXPECT_EQ(e->attachments[n].name, nullptr);
        }
        // "a||b" as one text: two entries.
        e->setAttachments("a||b");
        EXPECT_STREQ(e->attachments[1].tag, "b");
        EXPECT_EQ(e->attachments[2].tag, nullptr);
    }

    TEST_F(Accessors, MoreThanTwentyAttachmentsAreClamped)
    {
        CLogicEntity *e = extent(11, "light");
        std::string text;
        // Builds "t0|t1|...|t24", the bar standing between entries and not before the first.
        for(int i = 0; i < 25; i++) text += (i ? "|" : "") + std::string("t") + std::to_string(i);
        std::string log = capturestdout([&] { e->setAttachments(text.c_str()); });
        EXPECT_TRUE(contains(log, "setAttachments: 25 attachments given, only the first 20 are used")) << log;
        int n = 0;
        while(e->attachments[n].tag) n++;
        EXPECT_EQ(n, 20);
        // The first twenty are kept in order, so the last slot in use holds t19.
        EXPECT_STREQ(e->attachments[19].tag, "t19");
        EXPECT_EQ(e->attachments[21].tag, nullptr);
    }

    TEST_F(Accessors, AnAttachmentEntryTooLongToKeepWholeIsRefused)
    {
        CLogicEntity *e = extent(15, "light");
        // 259 characters fit: a tag of 200 and a name of 58 with the comma.
        std::string fits = std::string(200, 't') + "," + std::string(58, 'n');
        // 200 + 1 for the comma + 59 makes 260, one more than fits.
        std::string toolong = std::string(200, 'u') + "," + std::string(59, 'm');
        std::string log = capturestdout([&] { e->setAttachments((fits + "|" + toolong + "|last,x").c_str()); });
        EXPECT_TRUE(contains(log, "setAttachments: an entry of 260 characters is longer than 259, refused")) << log;
        ASSERT_NE(e->attachments[0].tag, nullptr);
        EXPECT_EQ(std::string(e->attachments[0].tag), std::string(200, 't'));
        EXPECT_EQ(std::string(e->attachments[0].name), std::string(58, 'n'));
        ASSERT_NE(e->attachments[1].tag, nullptr);
        // The refused entry leaves no gap: the one after it moves up to index 1.
        EXPECT_STREQ(e->attachments[1].tag, "last");
        EXPECT_STREQ(e->attachments[1].name, "x");
        EXPECT_EQ(e->attachments[2].tag, nullptr);
    }

    TEST_F(Accessors, AttachmentPositionsAreFreshForHalfASecond)
    {
        CLogicEntity *e = extent(12, "light", "{ position = { 5, 6, 7 } }");
        e->setAttachments("*tag_hand,sword");
        // Written by hand in place of a render, and different from the entity's position so the
        // two answers can be told apart.
        e->attachmentPositions[0] = vec(1, 1, 1);
        testsupport::restore<int> keeptime(lastmillis);
        lastmillis = 10000;
        // 499 ms old is still fresh, so the stored position is returned; at 600 ms the entity's
        // own position is given instead.
        e->lastActualRenderMillis = 10000 - 499;
        vec at = e->getAttachmentPosition("tag_hand");
        EXPECT_EQ(at, vec(1, 1, 1));
        e->lastActualRenderMillis = 10000 - 600;
        EXPECT_EQ(e->getAttachmentPosition("tag_hand"), vec(5, 6, 7));
        // Stamps the entity as rendered at the current lastmillis, which makes the stored position
        // fresh again for the last check. An unknown tag still gets the entity's position.
        e->noteActualRender();
        EXPECT_EQ(e->getAttachmentPosition("no_such_tag"), vec(5, 6, 7));
        EXPECT_EQ(eval("return tostring(CAPI.getattachmentpos(entity_store.get(12), 'tag_hand'))"), "(1, 1, 1)");
    }

    TEST_F(Accessors, ModelAnimationAndSound)
    {
        CLogicEntity *e = extent(13, "ambient_sound", "{ position = { 1, 1, 1 } }");
        eval("entity_store.add('logic_entity', 14, {})");
        CLogicEntity *script = LogicSystem::getLogicEntity(14);

        // An empty name keeps the model, taking the entity out and back in.
        boxmodel m(vec(0, 0, 0), vec(1, 1, 1));
        e->theModel = &m;
        eval("CAPI.setmodelname(entity_store.get(13), '')");
        EXPECT_EQ(e->theModel, &m);
        EXPECT_TRUE(e->staticEntity->inoctanode);
        // m is a local, so the pointer is cleared as soon as the checks on it are done.
        e->theModel = nullptr;

        testsupport::restore<int> keeptime(lastmillis);
        lastmillis = 1234;
        eval("CAPI.setanim(entity_store.get(13), 5)");
        EXPECT_EQ(e->getAnimation(), 5);
        // The start time is taken from lastmillis at the moment the animation is set.
        EXPECT_EQ(e->getStartTime(), 1234);
        // The line looked for below is logged at debug level, so the level is raised just for this
        // call.
        logger::current_level = logger::DEBUG;
        std::string log = capturestdout([&] { script->setAnimation(6); });
        logger::current_level = logger::WARNING;
        EXPECT_TRUE(contains(log, "setAnimation: 6")) << log;
        // An entity with no engine part stops after the first message: the second step is not
        // reached and the animation stays 0.
        EXPECT_FALSE(contains(log, "(2) setAnimation")) << log;
        EXPECT_EQ(script->getAnimation(), 0);

        // The sound name is the entity's own copy, not the script's text.
        EXPECT_EQ(e->getSound(), nullptr);
        // Joining the two pieces at run time makes a string that nothing in the script holds
        // afterwards, and the collections then free it. A pointer kept into Lua's text would be
        // left dangling.
        eval("CAPI.setsoundname(entity_store.get(13), 'waves' .. '.ogg') collectgarbage() collectgarbage()");
        ASSERT_NE(e->getSound(), nullptr);
        EXPECT_STREQ(e->getSound(), "waves.ogg");
        eval("CAPI.setsoundvol(entity_store.get(13), 40)");
        // The volume is kept in attr4, and changing it must leave the name as it was.
        EXPECT_EQ(e->staticEntity->attr4, 40);
        EXPECT_STREQ(e->getSound(), "waves.ogg");
        // The engine's lookup from the static entity has to reach the same name as the logic
        // entity's getter.
        EXPECT_STREQ(mapsoundname(*e->staticEntity), "waves.ogg");
        // With no static entity behind it, the call is ignored and the name stays null.
        script->setSound("ignored");
        EXPECT_EQ(script->getSound(), nullptr);
        EXPECT_FALSE(script->getCanMove()) << "entities start unable to move";
    }
}
