// What one player asks for and every other player sees: a state-data change
// that the server's script store decides and announces, and a player's
// edit mode. The asker is never told back.
#include "serverflow.h"

using namespace serverflow;
using rawnet::bytes;

namespace
{
    struct Relay : demoserver {};

    // The player class numbers its state variables in the order it
    // declares them: animation, can_edit, model_name, tags, _name.
    enum { ANIMATION = 1 };

    TEST_F(Relay, AStateChangeReachesTheOtherPlayerNotTheAskerAndTheStoreKeepsIt)
    {
        player a, b;
        ASSERT_TRUE(joined(a, port));
        ASSERT_TRUE(joined(b, port));
        // A request goes on in the form it came in.
        struct requestcase { int code; const char *value; int update; };
        const requestcase cases[] = {
            { STATEDATACHANGEREQUEST, "\"walk\"", STATEDATAUPDATE },
            { UNRELIABLESTATEDATACHANGEREQUEST, "\"run\"", UNRELIABLESTATEDATAUPDATE },
        };
        for(const requestcase &c : cases)
        {
            SCOPED_TRACE(c.code);
            a.got.clear();
            b.got.clear();
            a.send(bytes().i(c.code).i(a.uid).i(ANIMATION).s(c.value));
            ASSERT_TRUE(b.waitfor(c.update)) << output();
            const message *update = b.last(c.update);
            EXPECT_EQ(update->numbers, (std::vector<int> { a.uid, ANIMATION, a.cn }));
            EXPECT_EQ(update->texts[0], c.value);
            a.pump(300);
            b.pump(100);
            for(int code : { STATEDATAUPDATE, UNRELIABLESTATEDATAUPDATE })
            {
                EXPECT_TRUE(a.all(code).empty()) << "the asker is not told back";
                EXPECT_EQ(b.all(code).size(), code == c.update ? 1u : 0u) << "one update, in the request's form";
            }
        }
        // A player who joins later gets the state the store kept.
        player late;
        ASSERT_TRUE(late.connect(port));
        ASSERT_TRUE(late.login());
        std::vector<message> sync = late.entities(late.scenario);
        const message *entity = entitynotice(sync, a.uid);
        ASSERT_NE(entity, nullptr);
        EXPECT_NE(entity->texts[1].find("\"animation\""), std::string::npos) << entity->texts[1];
        EXPECT_NE(entity->texts[1].find("\"run\""), std::string::npos) << entity->texts[1];
    }

    TEST_F(Relay, APlayerWhoDidNotTakeTheEntitiesChangesNothing)
    {
        player a, b;
        ASSERT_TRUE(joined(b, port));
        ASSERT_TRUE(a.connect(port));
        ASSERT_TRUE(a.login());
        a.send(bytes().i(STATEDATACHANGEREQUEST).i(a.uid).i(ANIMATION).s("\"walk\""));
        a.send(bytes().i(EDITMODEC2S).i(1));
        b.pump(400);
        EXPECT_TRUE(b.all(STATEDATAUPDATE).empty());
        EXPECT_TRUE(b.all(EDITMODES2C).empty());
        EXPECT_FALSE(a.peer.disconnected) << "read and dropped, not refused";
    }

    TEST_F(Relay, AnEditModeChangeReachesTheOtherPlayerNotItsOwn)
    {
        player a, b;
        ASSERT_TRUE(joined(a, port));
        ASSERT_TRUE(joined(b, port));
        for(int mode : { 1, 0 })
        {
            a.got.clear();
            b.got.clear();
            a.send(bytes().i(EDITMODEC2S).i(mode));
            ASSERT_TRUE(b.waitfor(EDITMODES2C)) << output();
            EXPECT_EQ(b.last(EDITMODES2C)->numbers, (std::vector<int> { a.cn, mode }));
            a.pump(300);
            EXPECT_TRUE(a.all(EDITMODES2C).empty());
        }
    }
}

namespace
{
    // Requests answered to the asker, to the others, or to both.
    TEST_F(Relay, EachRequestIsAnsweredToThePlayersItConcerns)
    {
        player a, b;
        ASSERT_TRUE(joined(a, port));
        ASSERT_TRUE(joined(b, port));
        struct requestcase
        {
            const char *what;
            bytes request;
            int answer;
            std::vector<int> numbers;
            std::vector<std::string> texts;
            bool toasker, toother;
        };
        const requestcase cases[] = {
            { "a message to all", bytes().i(REQUESTSERVERMESSAGETOALL).s("hello"), PERSONALSERVERMESSAGE,
              {}, { "Message from Client", "hello" }, true, true },
            { "the map", bytes().i(REQUESTMAP), NOTIFYABOUTCURRENTSCENARIO, {}, { "base/demo.tar.gz", a.scenario }, true, false },
            { "a sound", bytes().i(SOUNDTOSERVER).i(7), SOUNDTOCLIENTS, { 7, a.cn }, {}, false, true },
        };
        for(const requestcase &c : cases)
        {
            SCOPED_TRACE(c.what);
            a.got.clear();
            b.got.clear();
            a.send(c.request);
            player &told = c.toasker ? a : b;
            ASSERT_TRUE(told.waitfor(c.answer)) << output();
            a.pump(200);
            b.pump(200);
            for(player *p : { &a, &b })
            {
                bool expected = p == &a ? c.toasker : c.toother;
                const message *m = p->last(c.answer);
                EXPECT_EQ(m != nullptr, expected) << (p == &a ? "asker" : "other");
                if(!m || !expected) continue;
                EXPECT_EQ(m->numbers, c.numbers);
                EXPECT_EQ(m->texts, c.texts);
            }
        }
        // Private edit mode is for a player alone on the server: with
        // another there, nobody is told it.
        a.send(bytes().i(REQUESTPRIVATEEDITMODE));
        a.pump(300);
        b.pump(300);
        EXPECT_TRUE(a.all(NOTIFYPRIVATEEDITMODE).empty());
        EXPECT_TRUE(b.all(NOTIFYPRIVATEEDITMODE).empty());
    }
}
