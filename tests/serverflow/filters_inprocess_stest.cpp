// Whom the server's sends reach. Its slots hold players, the clients of its
// NPCs and its own client; each send is meant for some of them, and a send
// about a client leaves that client out.
#include "nettest.h"
#include "outbox.h"
#include "server.h"
#include "gameserver.h"
#include "game.h"
#include "messages.h"
#include "kx_world.h"
#include "stdoutcapture.h"

#include <functional>

using namespace nettest;
using rawnet::bytes;

namespace
{
    // Each test sets up its own clients: the send table fills four fixed slots through slots(),
    // while the login test joins one real peer and leaves the slot members at -1.
    struct Filters : hostfixture
    {
        // Slot numbers: the server's own client, two players, one NPC.
        int own = -1, a = -1, b = -1, npc = -1;

        void SetUp() override
        {
            hostfixture::SetUp();
            capturestdout([] { MessageSystem::MessageManager::registerAll(); });
        }

        // The table of sends names clients by literal numbers, so the slots have to come out as
        // exactly 0 to 3, in this order.
        void slots()
        {
            own = localconnect();
            a = localconnect();
            b = localconnect();
            npc = localconnect();
            ASSERT_EQ(std::vector<int>({ own, a, b, npc }), std::vector<int>({ 0, 1, 2, 3 }));
            // The server's own client and the NPC are both server-controlled, so the unique id is
            // what sets them apart here: a state change reaches slot 3 but not slot 0.
            const int uids[] = { server::UID_SERVER_CLIENT, 11, 12, 13 };
            const bool steered[] = { true, false, false, true };
            for(int cn = 0; cn < 4; cn++)
            {
                *server::getUniqueId(cn) = uids[cn];
                game::newclient(cn)->serverControlled = steered[cn];
            }
        }

        void TearDown() override
        {
            // The tap's settings are globals that outlive the fixture, so they are put back before
            // the clients are taken down and the next test starts.
            sendtap::recording = false;
            sendtap::numclients = 0;
            sendtap::clear();
            for(int cn = 0; cn < 4; cn++) game::clientdisconnected(cn, false);
            localdisconnect(true);
            hostfixture::TearDown();
        }
    };

    TEST_F(Filters, EachSendReachesTheClientsItIsMeantFor)
    {
        slots();
        sendtap::recording = true;
        sendtap::numclients = 4;
        using namespace MessageSystem;
        struct sendcase { const char *what; std::function<void()> send; std::vector<int> reached; };
        // A first argument of -1 addresses everybody the filter admits; a client number addresses
        // that one, and the filter still applies, so a personal message to slot 0 or 3 reaches
        // nobody. The client left out is the one given as origin, not the owner of the entity:
        // both state changes to all concern entity 12, which is slot 2's, yet slot 2 is skipped
        // only where the origin is 2, and origin -1 skips nobody.
        const sendcase cases[] = {
            // Players only.
            { "a personal message to all", [] { send_PersonalServerMessage(-1, "t", "c"); }, { 1, 2 } },
            { "a personal message to the own client", [] { send_PersonalServerMessage(0, "t", "c"); }, {} },
            { "a personal message to the NPC", [] { send_PersonalServerMessage(3, "t", "c"); }, {} },
            { "a sound from player 1", [] { send_SoundToClients(-1, 4, 1); }, { 2 } },
            // Everybody but the own client; the origin left out.
            { "a state change asked by player 2", [] { send_StateDataUpdate(-1, 12, 1, "1", 2); }, { 1, 3 } },
            { "a state change of the scripts", [] { send_UnreliableStateDataUpdate(-1, 12, 1, "1", -1); }, { 1, 2, 3 } },
            { "a complete entity", [] { send_LogicEntityCompleteNotification(-1, 1, 11, "player", "{}"); }, { 1, 2, 3 } },
            { "a state change to the NPC alone", [] { send_StateDataUpdate(3, 12, 1, "1", -1); }, { 3 } },
            // Players and the own client; the named client left out.
            { "player 2 enters edit mode", [] { send_EditModeS2C(-1, 2, 1); }, { 0, 1 } },
            { "the NPC enters edit mode", [] { send_EditModeS2C(-1, 3, 1); }, { 0, 1, 2 } },
        };
        for(const sendcase &c : cases)
        {
            // Emptied for each case, so that the outbox holds the sends of this case alone.
            sendtap::clear();
            capturestdout(c.send);
            std::vector<int> reached;
            // One entry per recorded send, in sending order, so a client served twice or out of
            // slot order fails the comparison too.
            for(int i = 0; i < sendtap::outbox.length(); i++) reached.push_back(sendtap::outbox[i]->cn);
            EXPECT_EQ(reached, c.reached) << c.what;
        }
    }

    TEST_F(Filters, ALoginWhileNoMapRunsIsTurnedAwayAndKicked)
    {
        ASSERT_EQ(world::get_scenario_code(), nullptr) << "no map runs in this program";
        rawnet::peer p;
        int cn = join(p);
        ASSERT_GE(cn, 0);
        p.send(1, bytes().i(LOGINREQUEST));
        // The answer is looked up only after the disconnection, among the packets the peer has
        // kept.
        ASSERT_TRUE(pumpuntil({ &p }, [&] { return p.disconnected; }));
        enum { R_KICK = 3, PERSONALSERVERMESSAGE = 1001 };
        EXPECT_EQ(p.reason, uint32_t(R_KICK));
        const rawnet::packet *answer = p.first(1, PERSONALSERVERMESSAGE);
        ASSERT_NE(answer, nullptr) << "told why before the kick";
        rawnet::reader r(answer->data);
        // The reader moves on with each call, so the code, the title and the text have to be read
        // in this order.
        EXPECT_EQ(r.i(), int(PERSONALSERVERMESSAGE));
        EXPECT_EQ(r.s(), "Login failure");
        EXPECT_EQ(r.s(), "Login failure: instance is not running a map");
        // A peer from this machine gets edit rights by logging in; a login turned away must leave
        // none under its client number.
        EXPECT_EQ(server::isAdmin(cn), false);
    }
}
