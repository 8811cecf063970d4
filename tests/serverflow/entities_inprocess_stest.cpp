// The player entities the server makes: one per remote player at a map
// start (its NPCs and its own client have theirs otherwise), an NPC's body
// steered by the server, and what dismantling a character frees.
#include "nettest.h"
#include "server.h"
#include "gameserver.h"
#include "game.h"
#include "messages.h"
#include "logic_system.h"
#include "scriptrun.h"
#include "stdoutcapture.h"

using namespace nettest;
using scriptrun::eval;

namespace
{
    enum { YOURUNIQUEID = 1004 };

    struct PlayerEntities : hostfixture
    {
        // The first logs in from this machine, the second from another
        // address, so only the first has edit rights.
        rawnet::peer first, second { "127.0.0.2" }, waiting;
        int own = -1, a = -1, b = -1, w = -1, npc = -1;

        void SetUp() override
        {
            hostfixture::SetUp();
            capturestdout([] {
                lua::engine.destroy();
                lua::engine.create();
                MessageSystem::MessageManager::registerAll();
            });
            ASSERT_TRUE(lua::engine.hashandle());
            runmap();
            own = localconnect();
            *server::getUniqueId(own) = server::UID_SERVER_CLIENT;
            game::newclient(own)->serverControlled = true;
            a = join(first);
            b = join(second, { &first });
            w = join(waiting, { &first, &second });
            npc = localconnect();
            ASSERT_TRUE(a >= 0 && b >= 0 && w >= 0 && npc >= 0);
            // The third has yet to log in.
            ASSERT_TRUE(login(first, { &second, &waiting }));
            ASSERT_TRUE(login(second, { &first, &waiting }));
        }

        void TearDown() override
        {
            capturestdout([] { eval("entity_store.del_all()"); });
            for(int cn = 0; cn < game::clients.length(); cn++) if(game::clients[cn]) game::clientdisconnected(cn, false);
            localdisconnect(true);
            hostfixture::TearDown();
        }

        static std::string field(int uid, const char *name)
        {
            return eval("return entity_store.get(" + std::to_string(uid) + ")." + name);
        }

        // The unique id the peer was told last, or -1.
        int toldid(rawnet::peer &p)
        {
            pumpuntil({ &first, &second }, [&] { return p.first(1, YOURUNIQUEID) != nullptr; }, 2000);
            const rawnet::packet *told = p.first(1, YOURUNIQUEID);
            if(!told) return -1;
            rawnet::reader r(told->data);
            r.i();
            return r.i();
        }
    };

    TEST_F(PlayerEntities, AMapStartMakesOneForEachRemotePlayerOnly)
    {
        ASSERT_TRUE(server::isAdmin(a));
        ASSERT_FALSE(server::isAdmin(b));
        // What the logins told them is not what the map start tells.
        first.received.clear();
        second.received.clear();
        runmap();
        for(int cn : { a, b })
        {
            SCOPED_TRACE(cn);
            int uid = *server::getUniqueId(cn);
            ASSERT_GE(uid, 0);
            EXPECT_EQ(field(uid, "cn"), std::to_string(cn));
            EXPECT_EQ(field(uid, "_name"), "player " + std::to_string(cn));
            EXPECT_EQ(field(uid, "_class"), "player");
            EXPECT_EQ(field(uid, "can_edit"), cn == a ? "true" : "nil") << "only the administrator may edit";
            ASSERT_NE(game::getclient(cn), nullptr);
            EXPECT_FALSE(game::getclient(cn)->serverControlled);
        }
        EXPECT_EQ(toldid(first), *server::getUniqueId(a));
        EXPECT_EQ(toldid(second), *server::getUniqueId(b));
        EXPECT_EQ(*server::getUniqueId(own), int(server::UID_SERVER_CLIENT));
        EXPECT_EQ(*server::getUniqueId(npc), int(server::UID_BEFORE_LOGIN));
        EXPECT_EQ(*server::getUniqueId(w), int(server::UID_BEFORE_LOGIN)) << "a connection that has not logged in";
        EXPECT_EQ(eval("local n = 0 for _ in pairs(entity_store.get_all()) do n = n + 1 end return n"), "2");
    }

    TEST_F(PlayerEntities, AnNpcIsSteeredByTheServerAndItsRemovalFreesItsSlot)
    {
        int ref = -1;
        capturestdout([&] { ref = server::createluaEntity(npc, "character", "bot"); });
        ASSERT_GE(ref, 0);
        lua::engine.unref(ref);
        fpsent *d = game::getclient(npc);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->serverControlled);
        EXPECT_EQ(d->state, CS_ALIVE);
        EXPECT_TRUE(d->vel.iszero());
        int uid = *server::getUniqueId(npc);
        EXPECT_EQ(field(uid, "_name"), "bot");

        capturestdout([&] { eval("entity_store.del(" + std::to_string(uid) + ")"); });
        EXPECT_EQ(game::getclient(npc), nullptr);
        EXPECT_EQ(server::getinfo(npc), nullptr) << "the NPC's local client is gone with it";
    }

    TEST_F(PlayerEntities, ARemovedPlayerCharacterLeavesThePlayerConnected)
    {
        // Its login made its character.
        ASSERT_NE(server::getUniqueId(a), nullptr);
        int uid = *server::getUniqueId(a);
        ASSERT_GE(uid, 0);
        ASSERT_NE(game::getclient(a), nullptr);
        capturestdout([&] { eval("entity_store.del(" + std::to_string(uid) + ")"); });
        EXPECT_EQ(game::getclient(a), nullptr);
        pump({ &first, &second });
        EXPECT_NE(server::getinfo(a), nullptr);
        EXPECT_FALSE(first.disconnected);
    }

    // The scripts may refuse to make a character; the client then has none
    // rather than one the engine cannot account for.
    TEST_F(PlayerEntities, AClassTheScriptsCannotMakeLeavesTheClientWithout)
    {
        int ref = 0;
        std::string log = capturestdout([&] { ref = server::createluaEntity(npc, "no_such_class", "bot"); });
        EXPECT_EQ(ref, -1);
        EXPECT_EQ(game::getclient(npc), nullptr);
        EXPECT_NE(log.find("the scripts did not create the character"), std::string::npos) << log;
    }
}
