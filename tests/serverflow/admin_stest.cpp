// Who may change the map and its entities: players on the server's own
// machine, and players from elsewhere only when the server is started to
// allow it. The others still play, and are told why a change is refused.
#include "serverflow.h"

using namespace serverflow;
using rawnet::bytes;

namespace
{
    struct admincase
    {
        const char *bindip;
        std::vector<std::string> options;
        bool admin, local;
    };

    const admincase CASES[] = {
        { "127.0.0.1", {}, true, true },
        { "127.0.0.2", {}, false, false },
        { "127.0.0.2", { "-a1" }, true, false },
    };

    // The answer a refused player gets, or null.
    const message *refusal(player &p, const char *text)
    {
        for(const message &m : p.got)
            if(m.code == PERSONALSERVERMESSAGE && m.texts[0] == "Server" && m.texts[1] == text) return &m;
        return nullptr;
    }

    // Whether a player's own entity, as the player is sent it, may edit.
    ::testing::AssertionResult mayedit(player &p, bool expected)
    {
        std::vector<message> got = p.entities(p.scenario);
        const message *own = entitynotice(got, p.uid);
        if(!own || own->texts.size() < 2) return ::testing::AssertionFailure() << "no state of its own entity";
        const std::string &state = own->texts[1];
        if((state.find("\"can_edit\": true") != std::string::npos) == expected) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << (expected ? "no edit rights in " : "edit rights in ") << state;
    }

    // The rights reach the player as its own entity's can_edit, there
    // exactly for an administrator: players from this machine and from
    // elsewhere side by side on one server, and one from elsewhere on a
    // server that allows it.
    TEST(Administrators, EditRightsComeWithTheLoginOfAnAdministratorOnly)
    {
        struct joiner { const char *bindip; bool admin; };
        struct servercase { std::vector<std::string> options; std::vector<joiner> players; };
        const servercase servers[] = {
            { {}, { { "127.0.0.1", true }, { "127.0.0.2", false } } },
            { { "-a1" }, { { "127.0.0.2", true } } },
        };
        for(const servercase &s : servers)
        {
            testserver server;
            ASSERT_TRUE(server.start("base/demo.tar.gz", s.options));
            std::vector<std::unique_ptr<player>> players;
            for(const joiner &j : s.players)
            {
                SCOPED_TRACE(std::string(j.bindip) + (s.options.empty() ? "" : " " + s.options[0]));
                players.emplace_back(new player(j.bindip));
                ASSERT_TRUE(joined(*players.back(), server.port)) << server.output();
                EXPECT_TRUE(mayedit(*players.back(), j.admin)) << server.output();
            }
        }
    }

    TEST(Administrators, OnlyPlayersOnThisMachineOrAllowedOnesChangeTheMap)
    {
        for(const admincase &c : CASES)
        {
            SCOPED_TRACE(std::string(c.bindip) + (c.options.empty() ? "" : " " + c.options[0]));
            testserver server;
            ASSERT_TRUE(server.start("base/demo.tar.gz", c.options));
            player p(c.bindip);
            ASSERT_TRUE(joined(p, server.port)) << server.output();
            EXPECT_EQ(p.last(LOGINRESPONSE)->numbers, (std::vector<int> { 1, c.local }));
            std::vector<int> before = entityuids(p.entities(p.scenario));

            // A light at (512, 520, 528), in sixteenths on the wire.
            p.send(bytes().i(NEWENTITYREQUEST).s("light").i(512 * 16).i(520 * 16).i(528 * 16).s("{}"));
            p.pump(300);
            std::vector<message> after = p.entities(p.scenario);
            std::vector<int> uids = entityuids(after);
            if(c.admin)
            {
                ASSERT_EQ(uids.size(), before.size() + 1);
                int created = -1;
                for(int uid : uids) if(std::find(before.begin(), before.end(), uid) == before.end()) created = uid;
                const message *light = entitynotice(after, created);
                ASSERT_NE(light, nullptr);
                EXPECT_EQ(light->code, EXTENTCOMPLETENOTIFICATION);
                EXPECT_EQ(light->texts[0], "light");
                EXPECT_EQ(std::vector<int>(light->numbers.begin() + 1, light->numbers.begin() + 4),
                          (std::vector<int> { 512 * 16, 520 * 16, 528 * 16 }));
            }
            else
            {
                EXPECT_EQ(uids, before);
                EXPECT_NE(refusal(p, "You are not an administrator, and cannot create entities"), nullptr);
                p.send(bytes().i(REQUESTLOGICENTITYREMOVAL).i(before.front()));
                ASSERT_TRUE(p.waitfor(PERSONALSERVERMESSAGE));
                EXPECT_NE(refusal(p, "You are not an administrator, and cannot remove entities"), nullptr);
                EXPECT_EQ(entityuids(p.entities(p.scenario)), before);
            }

            // A restart starts a new scenario; the old code then fetches no
            // entities.
            std::string old = p.scenario;
            p.send(bytes().i(RESTARTMAP));
            p.pump(c.admin ? 1500 : 300);
            p.send(bytes().i(REQUESTCURRENTSCENARIO));
            ASSERT_TRUE(p.waitfor(NOTIFYABOUTCURRENTSCENARIO)) << server.output();
            std::string now = p.last(NOTIFYABOUTCURRENTSCENARIO)->texts[1];
            EXPECT_EQ(now != old, c.admin);
            if(!c.admin) { EXPECT_NE(refusal(p, "You are not an administrator, and cannot restart the map"), nullptr); }
            EXPECT_FALSE(p.peer.disconnected);
        }
    }
}
