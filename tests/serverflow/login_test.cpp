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
        std::vector<int> uids;
        bool own = false;
        for(size_t i = 1; i + 1 < sync.size(); i++)
        {
            const message &m = sync[i];
            ASSERT_TRUE(m.code == LOGICENTITYCOMPLETENOTIFICATION || m.code == EXTENTCOMPLETENOTIFICATION) << m.code;
            int entityuid = m.code == LOGICENTITYCOMPLETENOTIFICATION ? m.numbers[1] : m.numbers[0];
            EXPECT_EQ(std::count(uids.begin(), uids.end(), entityuid), 0) << entityuid;
            uids.push_back(entityuid);
            if(entityuid != uid) continue;
            own = true;
            EXPECT_EQ(m.code, LOGICENTITYCOMPLETENOTIFICATION);
            EXPECT_EQ(m.numbers[0], p.cn);
            EXPECT_EQ(m.texts[0], "player");
        }
        EXPECT_EQ(int(uids.size()), sync.front().numbers[0]);
        EXPECT_TRUE(own) << "the player's own entity is among them";
    }
}
