// A restart asked for by an administrator's peer, against a real server:
// the clients are told to prepare, then of the new scenario, with the same
// fresh code; a restart whose map file is gone keeps the running scenario
// and the server serving.
#include "serverflow.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace serverflow;
using rawnet::bytes;

namespace
{
    struct restarts : ::testing::Test
    {
        testserver server;
        player admin;   // from 127.0.0.1, the server's own machine

        void SetUp() override
        {
            ASSERT_TRUE(serverprocess::makemap(server.home.path, "t"));
            ASSERT_TRUE(server.start("base/t.tar.gz"));
            ASSERT_TRUE(joined(admin, server.port)) << server.output();
            ASSERT_EQ(admin.last(LOGINRESPONSE)->numbers[0], 1) << "logged in";
        }

        std::string ready() { return server.home.file("SERVER_READY"); }

        // Positions of the messages of code after index from, in order.
        std::vector<size_t> positions(int code, size_t from)
        {
            std::vector<size_t> at;
            for(size_t i = from; i < admin.got.size(); i++) if(admin.got[i].code == code) at.push_back(i);
            return at;
        }
    };
}

TEST_F(restarts, ARestartPreparesEveryClientThenTellsThemTheNewScenario)
{
    std::string old = admin.scenario;
    unlink(ready().c_str());
    size_t from = admin.got.size();
    admin.send(bytes().i(RESTARTMAP));
    ASSERT_TRUE(admin.waitfor(NOTIFYABOUTCURRENTSCENARIO)) << server.output();
    std::vector<size_t> prepares = positions(PREPAREFORNEWSCENARIO, from), notices = positions(NOTIFYABOUTCURRENTSCENARIO, from);
    ASSERT_EQ(prepares.size(), 1u);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_LT(prepares[0], notices[0]);
    std::string code = admin.got[prepares[0]].texts[0];
    EXPECT_NE(code, old);
    EXPECT_EQ(code.size(), 36u);
    EXPECT_EQ(admin.got[notices[0]].texts, (std::vector<std::string> { "base/t.tar.gz", code }));
    // The player's entity was made again, before the clients heard of the
    // scenario it belongs to.
    std::vector<size_t> uids = positions(YOURUNIQUEID, from);
    ASSERT_EQ(uids.size(), 1u);
    EXPECT_LT(uids[0], notices[0]);
    EXPECT_TRUE(serverprocess::waitforfile(ready(), 10));
    // The new code fetches the entities, the player's own among them.
    std::vector<int> got = entityuids(admin.entities(code));
    EXPECT_NE(std::find(got.begin(), got.end(), admin.got[uids[0]].numbers[0]), got.end());
}

TEST_F(restarts, ARestartWhoseMapIsGoneKeepsTheRunningScenario)
{
    std::string old = admin.scenario;
    std::vector<int> before = entityuids(admin.entities(old));
    ASSERT_FALSE(before.empty());
    unlink(server.home.file("data/base/t/map.ogz").c_str());
    size_t from = admin.got.size();
    admin.send(bytes().i(RESTARTMAP));
    admin.pump(1000);
    EXPECT_TRUE(positions(PREPAREFORNEWSCENARIO, from).empty()) << "nobody was told to drop the running scenario";
    EXPECT_NE(server.output().find("Failed to load world!"), std::string::npos) << server.output();
    admin.send(bytes().i(REQUESTCURRENTSCENARIO));
    ASSERT_TRUE(admin.waitfor(NOTIFYABOUTCURRENTSCENARIO));
    EXPECT_EQ(admin.last(NOTIFYABOUTCURRENTSCENARIO)->texts[1], old);
    EXPECT_EQ(entityuids(admin.entities(old)), before);
    EXPECT_FALSE(admin.peer.disconnected);
}
