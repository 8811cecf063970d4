// Requests the server reads whole and then turns down or leaves without
// effect: entities of a scenario that is not the current one, an entity of
// a class nobody defined, a click on an entity that is gone.
#include "serverflow.h"

using namespace serverflow;
using rawnet::bytes;

namespace
{
    struct Requests : demoserver {};

    TEST_F(Requests, EntitiesOfAnotherScenarioAreRefusedWithoutAnyEntity)
    {
        player p;
        ASSERT_TRUE(p.connect(port));
        ASSERT_TRUE(p.login());
        std::string other = p.scenario;
        other[0] = other[0] == '0' ? '1' : '0';
        std::vector<message> sync = p.entities(other);
        ASSERT_EQ(sync.size(), 1u) << "one answer, nothing more";
        EXPECT_EQ(sync[0].code, PERSONALSERVERMESSAGE);
        EXPECT_EQ(sync[0].texts, (std::vector<std::string> { "Invalid scenario", "An error occured in synchronizing scenarios" }));
        // Until it takes the current scenario it changes nothing.
        player b;
        ASSERT_TRUE(joined(b, port));
        p.send(bytes().i(EDITMODEC2S).i(1));
        b.pump(300);
        EXPECT_TRUE(b.all(EDITMODES2C).empty());
        // The right code still works afterwards.
        sync = p.entities(p.scenario);
        ASSERT_FALSE(sync.empty());
        EXPECT_EQ(sync.back().code, ALLACTIVEENTITIESSENT);
    }

    TEST_F(Requests, AnEntityOfAnUnknownClassIsNotCreated)
    {
        player p;
        ASSERT_TRUE(joined(p, port));
        std::vector<int> before = entityuids(p.entities(p.scenario));
        p.send(bytes().i(NEWENTITYREQUEST).s("no_such_class").i(16).i(16).i(16).s("{}"));
        // A further request after it is still read: the first was consumed whole.
        p.send(bytes().i(REQUESTCURRENTSCENARIO));
        ASSERT_TRUE(p.waitfor(NOTIFYABOUTCURRENTSCENARIO));
        EXPECT_EQ(entityuids(p.entities(p.scenario)), before);
        EXPECT_EQ(p.last(PERSONALSERVERMESSAGE), nullptr) << "refused silently";
    }

    // A map whose script answers every click with a message to all, and
    // gives an entity clicked with button 3 a sound.
    const char CLICKSCRIPT[] =
        "function click(button, down, position, entity)\n"
        "    CAPI.personal_servmsg(-1, 'click', string.format('%d %d %d %s', button, down, position.x,\n"
        "        entity and tostring(entity.uid) or 'none'))\n"
        "    if entity and button == 3 then CAPI.setsoundname(entity, 'ambience/drip') end\n"
        "end\n";

    struct Clicks : scriptedserver
    {
        const char *name() const override { return "clicks"; }
        const char *script() const override { return CLICKSCRIPT; }
    };

    std::vector<std::string> clicks(const player &p)
    {
        std::vector<std::string> seen;
        for(const message &m : p.all(PERSONALSERVERMESSAGE)) if(m.texts[0] == "click") seen.push_back(m.texts[1]);
        return seen;
    }

    // Asks for an entity of the class and gives the unique id it got, or -1.
    int create(player &p, const char *_class)
    {
        std::vector<int> before = entityuids(p.entities(p.scenario));
        p.send(bytes().i(NEWENTITYREQUEST).s(_class).i(64 * 16).i(64 * 16).i(64 * 16).s("{}"));
        p.pump(300);
        for(int uid : entityuids(p.entities(p.scenario)))
            if(std::find(before.begin(), before.end(), uid) == before.end()) return uid;
        return -1;
    }

    TEST_F(Clicks, AClickOnARemovedEntityCallsNothing)
    {
        player p;
        ASSERT_TRUE(joined(p, server.port)) << server.output();
        std::vector<int> before = entityuids(p.entities(p.scenario));
        int light = create(p, "light");
        ASSERT_GE(light, 0) << server.output();

        // Button 1 down at x = 32 (512 sixteenths): on nothing, then on the light.
        p.send(bytes().i(DOCLICK).i(1).i(1).i(512).i(0).i(0).i(-1));
        p.send(bytes().i(DOCLICK).i(1).i(1).i(512).i(0).i(0).i(light));
        ASSERT_TRUE(p.waitfor(PERSONALSERVERMESSAGE));
        p.pump(300);
        EXPECT_EQ(clicks(p), (std::vector<std::string> { "1 1 32 none", "1 1 32 " + std::to_string(light) })) << server.output();

        p.send(bytes().i(REQUESTLOGICENTITYREMOVAL).i(light));
        p.pump(300);
        ASSERT_EQ(entityuids(p.entities(p.scenario)), before);
        p.got.clear();
        p.send(bytes().i(DOCLICK).i(1).i(1).i(512).i(0).i(0).i(light));
        p.pump(400);
        EXPECT_TRUE(clicks(p).empty()) << "a click on a removed entity calls nothing";
    }
}

namespace
{
    // A sound set on a world entity plays at every player as a map sound;
    // a character has no world entity to play it at.
    TEST_F(Clicks, TheSoundOfAWorldEntityReachesEveryPlayer)
    {
        player p, other;
        ASSERT_TRUE(joined(p, server.port)) << server.output();
        ASSERT_TRUE(joined(other, server.port));
        int ambience = create(p, "ambient_sound");
        ASSERT_GE(ambience, 0) << server.output();
        enum { MAPSOUNDTOCLIENTS = 1025 };
        p.send(bytes().i(DOCLICK).i(3).i(1).i(0).i(0).i(0).i(ambience));
        for(player *q : { &p, &other })
        {
            ASSERT_TRUE(q->waitfor(MAPSOUNDTOCLIENTS)) << server.output();
            EXPECT_EQ(q->last(MAPSOUNDTOCLIENTS)->texts, std::vector<std::string> { "ambience/drip" });
            EXPECT_EQ(q->last(MAPSOUNDTOCLIENTS)->numbers, std::vector<int> { ambience });
        }
        p.got.clear();
        other.got.clear();
        p.send(bytes().i(DOCLICK).i(3).i(1).i(0).i(0).i(0).i(other.uid));
        ASSERT_TRUE(p.waitfor(PERSONALSERVERMESSAGE)) << "the click itself arrived";
        other.pump(300);
        EXPECT_TRUE(p.all(MAPSOUNDTOCLIENTS).empty());
        EXPECT_TRUE(other.all(MAPSOUNDTOCLIENTS).empty());
    }
}

namespace
{
    // Without a global click hook, an entity with a click method of its own
    // is asked as a method.
    const char BUTTONSCRIPT[] =
        "entity_classes.register('button', 'mapmodel', { click = function(self, button, down, position)\n"
        "    CAPI.personal_servmsg(-1, 'click', string.format('%d %d %d %d', self.uid, button, down, position.y))\n"
        "end })\n";

    struct MethodClicks : scriptedserver
    {
        const char *name() const override { return "buttons"; }
        const char *script() const override { return BUTTONSCRIPT; }
    };

    TEST_F(MethodClicks, AnEntitysOwnClickIsCalledAsAMethod)
    {
        player p;
        ASSERT_TRUE(joined(p, server.port)) << server.output();
        int button = create(p, "button");
        ASSERT_GE(button, 0) << server.output();
        // Button 2 released at y = 4 (64 sixteenths).
        p.send(bytes().i(DOCLICK).i(2).i(0).i(0).i(64).i(0).i(button));
        ASSERT_TRUE(p.waitfor(PERSONALSERVERMESSAGE)) << server.output();
        EXPECT_EQ(clicks(p), std::vector<std::string> { std::to_string(button) + " 2 0 4" });
        // A click on no entity has nobody to ask.
        p.got.clear();
        p.send(bytes().i(DOCLICK).i(2).i(0).i(0).i(64).i(0).i(-1));
        p.pump(400);
        EXPECT_TRUE(clicks(p).empty());
    }
}
