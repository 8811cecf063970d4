// Who may have an entity's state changed. A player may change what its own
// player shows of itself, and an editor (a player the server gave edit
// rights) the map's entities; rights themselves, the names the server
// gives and the variables only the server sets change for nobody who asks.
// A refused request is logged and changes nothing, on the server or for
// any player; edit rights are told to their own player alone.
#include "serverflow.h"

using namespace serverflow;
using rawnet::bytes;

namespace
{
    // The player class numbers its state variables in the order it
    // declares them (animation, can_edit, model_name, tags, _name), the
    // marker class its one variable, tags. The demo's door is marker 5.
    enum { ANIMATION = 1, CAN_EDIT = 2, MODEL_NAME = 3, PLAYER_TAGS = 4, NAME = 5, TAGS = 1, DOOR = 5 };

    struct Authority : demoserver
    {
        // A peer that asks for the scenario and its entities, as a player
        // does, but never logs in: it has no player entity.
        ::testing::AssertionResult unknown(player &p)
        {
            if(!p.connect(port)) return ::testing::AssertionFailure() << "no greeting";
            p.send(bytes().i(REQUESTCURRENTSCENARIO));
            if(!p.waitfor(NOTIFYABOUTCURRENTSCENARIO)) return ::testing::AssertionFailure() << "no scenario";
            p.scenario = p.last(NOTIFYABOUTCURRENTSCENARIO)->texts[1];
            p.entities(p.scenario);
            return ::testing::AssertionSuccess();
        }

        // The state of an entity as a player who asks now is sent it.
        std::string stateseenby(player &p, int uid)
        {
            std::vector<message> got = p.entities(p.scenario);
            const message *m = entitynotice(got, uid);
            return m ? m->texts[1] : "(none)";
        }

        static int updates(const player &p)
        {
            return int(p.all(STATEDATAUPDATE).size() + p.all(UNRELIABLESTATEDATAUPDATE).size());
        }

        int refusals()
        {
            std::string out = output();
            int n = 0;
            for(size_t at = out.find("; refused"); at != std::string::npos; at = out.find("; refused", at + 1)) n++;
            return n;
        }
    };

    struct request { const char *what; int uid, key; const char *value; };

    TEST_F(Authority, PlayersWithoutTheRightChangeNothingAndAreLogged)
    {
        player a, watcher, remote("127.0.0.2"), stranger;
        ASSERT_TRUE(joined(a, port));
        ASSERT_TRUE(joined(watcher, port));
        ASSERT_TRUE(joined(remote, port));
        ASSERT_TRUE(unknown(stranger));
        std::string abefore = stateseenby(watcher, a.uid), doorbefore = stateseenby(watcher, DOOR),
                    remotebefore = stateseenby(remote, remote.uid);
        const request asked[] = {
            { "another player's animation", a.uid, ANIMATION, "\"dance\"" },
            { "another player's model", a.uid, MODEL_NAME, "\"monster\"" },
            { "another player's name", a.uid, NAME, "\"Mallory\"" },
            { "another player's edit rights", a.uid, CAN_EDIT, "false" },
            { "the door's tags", DOOR, TAGS, "[\"open\"]" },
        };
        int before = refusals();
        int expected = 0;
        for(player *asker : { &remote, &stranger })
        {
            std::vector<request> all(std::begin(asked), std::end(asked));
            if(asker == &remote)
            {
                all.push_back({ "its own edit rights", remote.uid, CAN_EDIT, "true" });
                all.push_back({ "its own tags, which the server sets", remote.uid, PLAYER_TAGS, "[\"admin\"]" });
            }
            for(const request &r : all)
                for(int form : { STATEDATACHANGEREQUEST, UNRELIABLESTATEDATACHANGEREQUEST })
                {
                    SCOPED_TRACE(r.what);
                    asker->send(bytes().i(form).i(r.uid).i(r.key).s(r.value));
                    expected++;
                }
        }
        watcher.got.clear();
        a.got.clear();
        remote.got.clear();
        watcher.pump(500);
        a.pump(100);
        remote.pump(100);
        EXPECT_EQ(updates(watcher), 0);
        EXPECT_EQ(updates(a), 0);
        EXPECT_EQ(updates(remote), 0);
        EXPECT_EQ(refusals() - before, expected) << output();
        EXPECT_EQ(stateseenby(watcher, a.uid), abefore);
        EXPECT_EQ(stateseenby(watcher, DOOR), doorbefore);
        EXPECT_EQ(stateseenby(remote, remote.uid), remotebefore) << "no rights for the remote player";
        EXPECT_NE(stateseenby(a, a.uid).find("\"can_edit\": true"), std::string::npos) << "a keeps its rights";
        EXPECT_FALSE(remote.peer.disconnected);
    }

    TEST_F(Authority, APlayerChangesItsOwnLookAndAnEditorTheMap)
    {
        player a, watcher, remote("127.0.0.2");
        ASSERT_TRUE(joined(a, port));
        ASSERT_TRUE(joined(watcher, port));
        ASSERT_TRUE(joined(remote, port));
        struct allowed { player *asker; request r; };
        const allowed cases[] = {
            { &remote, { "its own animation", remote.uid, ANIMATION, "\"wave\"" } },
            { &remote, { "its own name", remote.uid, NAME, "\"Eve\"" } },
            { &a, { "the door's tags, by an editor", DOOR, TAGS, "[\"door\", \"open\"]" } },
        };
        for(const allowed &c : cases)
        {
            SCOPED_TRACE(c.r.what);
            watcher.got.clear();
            c.asker->send(bytes().i(STATEDATACHANGEREQUEST).i(c.r.uid).i(c.r.key).s(c.r.value));
            ASSERT_TRUE(watcher.waitfor(STATEDATAUPDATE)) << output();
            EXPECT_EQ(watcher.last(STATEDATAUPDATE)->numbers[0], c.r.uid);
            EXPECT_EQ(watcher.last(STATEDATAUPDATE)->texts[0], c.r.value);
        }
        // A name is a short line of text.
        watcher.got.clear();
        remote.send(bytes().i(STATEDATACHANGEREQUEST).i(remote.uid).i(NAME).s("\"" + std::string(40, 'x') + "\""));
        watcher.pump(400);
        EXPECT_EQ(updates(watcher), 0);
    }

    // A model name the engine would refuse (one that leaves the model
    // folder, or is no name) is refused where it enters: the server keeps
    // the model the player had and tells nobody, and the engine never sees
    // the name. A name it takes is kept and told.
    TEST_F(Authority, AModelNameTheServerRefusesIsNeitherKeptNorTold)
    {
        player watcher, remote("127.0.0.2");
        ASSERT_TRUE(joined(watcher, port));
        ASSERT_TRUE(joined(remote, port));
        std::string before = stateseenby(watcher, remote.uid);
        const char *const refused[] = { "\"../../etc\"", "\"/etc/passwd\"", "\"a b\"", "\"crate.obj\"", "\"a\\\\b\"", "\"x;y\"",
                                        "5", "[\"crate\"]" };
        std::vector<std::string> names(std::begin(refused), std::end(refused));
        names.push_back("\"" + std::string(129, 'a') + "\"");
        for(const std::string &name : names) remote.send(bytes().i(STATEDATACHANGEREQUEST).i(remote.uid).i(MODEL_NAME).s(name));
        watcher.got.clear();
        watcher.pump(500);
        EXPECT_EQ(updates(watcher), 0);
        EXPECT_EQ(stateseenby(watcher, remote.uid), before);
        std::string out = output();
        EXPECT_EQ(out.find("model name refused"), std::string::npos) << "the engine never sees them: " << out;
        int logged = 0;
        for(size_t at = out.find("model_name of entity"); at != std::string::npos; at = out.find("model_name of entity", at + 1)) logged++;
        EXPECT_EQ(logged, int(names.size())) << out;

        remote.send(bytes().i(STATEDATACHANGEREQUEST).i(remote.uid).i(MODEL_NAME).s("\"crate\""));
        ASSERT_TRUE(watcher.waitfor(STATEDATAUPDATE)) << output();
        EXPECT_EQ(watcher.last(STATEDATAUPDATE)->texts[0], "\"crate\"");
        EXPECT_NE(stateseenby(watcher, remote.uid).find("\"model_name\": \"crate\""), std::string::npos);
    }

    // Only its own player hears of a player's edit rights: the others see
    // the player without them, the player itself with them.
    TEST_F(Authority, EditRightsReachTheirOwnPlayerOnly)
    {
        player a, b;
        ASSERT_TRUE(joined(a, port));
        ASSERT_TRUE(joined(b, port));
        std::string own = stateseenby(a, a.uid), seen = stateseenby(b, a.uid);
        EXPECT_NE(own.find("\"can_edit\": true"), std::string::npos) << own;
        EXPECT_EQ(seen.find("can_edit"), std::string::npos) << seen;
        // Players that chose no name are told apart by their client numbers.
        std::string other = stateseenby(a, b.uid);
        EXPECT_NE(seen.find("\"_name\": \"player " + std::to_string(a.cn) + "\""), std::string::npos) << seen;
        EXPECT_NE(other.find("\"_name\": \"player " + std::to_string(b.cn) + "\""), std::string::npos) << other;
        EXPECT_NE(a.cn, b.cn);
    }
}
