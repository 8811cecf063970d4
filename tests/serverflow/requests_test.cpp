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

    // A map whose script answers every click with a message to all.
    struct Clicks : ::testing::Test
    {
        testserver server;

        void SetUp() override
        {
            ASSERT_TRUE(serverprocess::makemap(server.home.path, "clicks"));
            testsupport::writefile(server.home.file("data/base/clicks/map.lua"),
                "function click(button, down, position, entity)\n"
                "    CAPI.personal_servmsg(-1, 'click', string.format('%d %d %d %s', button, down, position.x,\n"
                "        entity and tostring(entity.uid) or 'none'))\n"
                "end\n");
            ASSERT_TRUE(server.start("base/clicks.tar.gz"));
        }
    };

    std::vector<std::string> clicks(const player &p)
    {
        std::vector<std::string> seen;
        for(const message &m : p.all(PERSONALSERVERMESSAGE)) if(m.texts[0] == "click") seen.push_back(m.texts[1]);
        return seen;
    }

    TEST_F(Clicks, AClickOnARemovedEntityCallsNothing)
    {
        player p;
        ASSERT_TRUE(joined(p, server.port)) << server.output();
        std::vector<int> before = entityuids(p.entities(p.scenario));
        p.send(bytes().i(NEWENTITYREQUEST).s("light").i(64 * 16).i(64 * 16).i(64 * 16).s("{}"));
        p.pump(300);
        std::vector<int> after = entityuids(p.entities(p.scenario));
        int light = -1;
        for(int uid : after) if(std::find(before.begin(), before.end(), uid) == before.end()) light = uid;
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
