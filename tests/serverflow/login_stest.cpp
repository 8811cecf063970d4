// A player's way into a running map: the login, its unique id, the
// scenario and the map's entities, in the order a client relies on.
#include "serverflow.h"

using namespace serverflow;

namespace
{
    struct Login : demoserver {};

    // Where each code first appears among the messages, or -1.
    int firstindex(const std::vector<message> &got, int code)
    {
        for(size_t i = 0; i < got.size(); i++) if(got[i].code == code) return int(i);
        return -1;
    }

    TEST_F(Login, GivesTheIdTheScenarioAndEveryEntityInOrder)
    {
        player p;
        ASSERT_TRUE(p.connect(port));
        p.send(rawnet::bytes().i(LOGINREQUEST));
        ASSERT_TRUE(p.waitfor(LOGINRESPONSE)) << output();
        // The player's entity is made, and its id told, before the answer.
        int idat = firstindex(p.got, YOURUNIQUEID), answerat = firstindex(p.got, LOGINRESPONSE);
        ASSERT_GE(idat, 0);
        EXPECT_LT(idat, answerat);
        const message &answer = p.got[answerat];
        EXPECT_EQ(answer.numbers, (std::vector<int> { 1, 1 })) << "success, and a client on this machine";
        int uid = p.got[idat].numbers[0];
        EXPECT_GE(uid, 0);

        p.send(rawnet::bytes().i(REQUESTCURRENTSCENARIO));
        ASSERT_TRUE(p.waitfor(NOTIFYABOUTCURRENTSCENARIO));
        const message *scenario = p.last(NOTIFYABOUTCURRENTSCENARIO);
        EXPECT_EQ(scenario->texts[0], "base/demo.tar.gz");
        // A scenario code is a UUID in its 36-character form.
        ASSERT_EQ(scenario->texts[1].size(), 36u);
        EXPECT_EQ(scenario->texts[1][8], '-');

        std::vector<message> sync = p.entities(scenario->texts[1]);
        ASSERT_FALSE(sync.empty());
        EXPECT_EQ(sync.front().code, NOTIFYNUMENTITIES);
        EXPECT_EQ(sync.back().code, ALLACTIVEENTITIESSENT);
        // Between the count and the end: exactly that many entities, each
        // once, the player's own among them as a character of its client.
        std::vector<int> uids = entityuids(sync);
        EXPECT_EQ(int(uids.size()), sync.front().numbers[0]);
        EXPECT_EQ(int(uids.size()), int(sync.size()) - 2) << "nothing else between the count and the end";
        std::vector<int> distinct = uids;
        std::sort(distinct.begin(), distinct.end());
        EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end());
        const message *own = entitynotice(sync, uid);
        ASSERT_NE(own, nullptr) << "the player's own entity is among them";
        EXPECT_EQ(own->code, LOGICENTITYCOMPLETENOTIFICATION);
        EXPECT_EQ(own->numbers[0], p.cn);
        EXPECT_EQ(own->texts[0], "player");
    }
}

namespace
{
    // A second login while the first entity lives would give the client two.
    TEST_F(Login, ASecondLoginOfTheSameClientKicksIt)
    {
        player p, other;
        ASSERT_TRUE(joined(p, port));
        p.send(rawnet::bytes().i(LOGINREQUEST));
        rawnet::pumpuntil([&] { p.peer.service(); }, [&] { return p.peer.disconnected; }, 3000);
        enum { R_KICK = 3 };
        EXPECT_TRUE(p.peer.disconnected);
        EXPECT_EQ(p.peer.reason, uint32_t(R_KICK));
        // The server goes on for the others.
        EXPECT_TRUE(joined(other, port)) << output();
    }

    // Only a server sends what clients receive: a peer that sends it is no
    // client, and its packet is not read further.
    TEST_F(Login, APeerSendingWhatOnlyTheServerSendsIsDropped)
    {
        player p, other;
        ASSERT_TRUE(joined(p, port));
        p.send(rawnet::bytes().i(YOURUNIQUEID).i(77).i(REQUESTCURRENTSCENARIO));
        rawnet::pumpuntil([&] { p.peer.service(); }, [&] { return p.peer.disconnected; }, 3000);
        EXPECT_TRUE(p.peer.disconnected);
        EXPECT_EQ(p.all(NOTIFYABOUTCURRENTSCENARIO).size(), 1u) << "nothing after the code was read";
        EXPECT_TRUE(joined(other, port));
        EXPECT_NE(output().find("Trying to receive a message, but no handler present: YourUniqueId (1004)"), std::string::npos);
    }

    // Texts from the network hold at most 5000 bytes with their end.
    TEST_F(Login, AStateChangeWithATextPastTheLimitChangesNothing)
    {
        player b;
        ASSERT_TRUE(joined(b, port));
        enum { ANIMATION = 1 };
        struct textcase { size_t length; bool relayed; };
        const textcase cases[] = { { 4999, true }, { 5000, false }, { 20000, false } };
        for(const textcase &c : cases)
        {
            SCOPED_TRACE(c.length);
            player a;
            ASSERT_TRUE(joined(a, port));
            b.got.clear();
            // A JSON text of that many bytes: quotes around letters.
            std::string value = "\"" + std::string(c.length - 2, 'w') + "\"";
            a.send(rawnet::bytes().i(STATEDATACHANGEREQUEST).i(a.uid).i(ANIMATION).s(value));
            a.pump(200);
            bool got = b.waitfor(STATEDATAUPDATE, c.relayed ? 5000 : 500);
            EXPECT_EQ(got, c.relayed);
            if(got) { EXPECT_EQ(b.last(STATEDATAUPDATE)->texts[0], value); }
        }
    }
}

namespace
{
    // A map's login hook hears of each player once its entities are sent.
    const char LOGINSCRIPT[] =
        "function on_player_login(entity)\n"
        "    CAPI.personal_servmsg(-1, 'welcome', tostring(entity.uid) .. ' ' .. tostring(entity._name))\n"
        "end\n";

    struct LoginHook : scriptedserver
    {
        const char *name() const override { return "welcome"; }
        const char *script() const override { return LOGINSCRIPT; }
    };

    TEST_F(LoginHook, HearsOfThePlayerAfterItsEntities)
    {
        player p;
        ASSERT_TRUE(p.connect(server.port));
        ASSERT_TRUE(p.login());
        p.entities(p.scenario);
        p.pump(300);
        const message *welcome = p.last(PERSONALSERVERMESSAGE);
        ASSERT_NE(welcome, nullptr) << server.output();
        EXPECT_EQ(welcome->texts, (std::vector<std::string> { "welcome", std::to_string(p.uid) + " player " + std::to_string(p.cn) }));
        // Not before the end of the entities.
        int end = -1, hook = -1;
        for(size_t i = 0; i < p.got.size(); i++)
        {
            if(p.got[i].code == ALLACTIVEENTITIESSENT) end = int(i);
            if(p.got[i].code == PERSONALSERVERMESSAGE) hook = int(i);
        }
        EXPECT_GE(end, 0);
        EXPECT_GT(hook, end);
    }
}
