// The relay between logged-in players, with the server program as its own
// process: on the demo map a player's position reaches the others and never
// itself, and an edit is relayed and applied only when its sender may edit;
// on a map whose script makes an NPC, the NPC's position reaches every
// player. A player on 127.0.0.1 is the local server's administrator; one
// whose host is bound to 127.0.0.2 plays a remote player without rights.
#include "serverflow.h"
#include "records.h"

#include <enet/enet.h>
#include <csignal>
#include <poll.h>
#include <unistd.h>

using rawnet::bytes;
using rawnet::reader;
using serverflow::player;

namespace
{
    enum { POS = 4, DELCUBE = 45, CLIENTBLOCK = 82 };

    // The server logs at DEBUG, where its parse of its own relay names
    // every edit it applies.
    struct RelayedPlayers : ::testing::Test
    {
        serverflow::testserver server;
        int port = 0;

        void SetUp() override
        {
            ASSERT_TRUE(server.start("base/demo.tar.gz", { "-gDEBUG" }));
            port = server.port;
        }

        void TearDown() override
        {
            if(server.process) { EXPECT_EQ(server.process->stop(SIGTERM, 10), 0); }
        }

        void enter(player &p) { ASSERT_TRUE(serverflow::joined(p, port)); }

        // Takes what the server printed so far, so that its output never
        // fills the pipe while the players are served.
        void drain()
        {
            char buf[4096];
            struct pollfd pfd = { server.process->fd, POLLIN, 0 };
            while(server.process->fd >= 0 && poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN))
            {
                ssize_t n = read(server.process->fd, buf, sizeof(buf));
                if(n <= 0) break;
                server.process->output.append(buf, size_t(n));
            }
        }

        void pump(std::initializer_list<player *> players, int ms)
        {
            rawnet::pumpuntil([&] {
                for(player *p : players) p->peer.service();
                drain();
            }, [] { return false; }, ms);
        }

        // How often the server said so, in all it printed so far.
        int said(const std::string &text)
        {
            drain();
            int n = 0;
            for(size_t at = server.process->output.find(text); at != std::string::npos; at = server.process->output.find(text, at + 1)) n++;
            return n;
        }
    };

    // A position with only its coordinates present, in sixteenths.
    bytes positionof(int cn) { return bytes().i(POS).i(cn).raw(1).u(16 * 100).u(16 * 200).u(16 * 300); }

    // The client numbers of the position records of every packet on channel 0.
    std::vector<int> positionsin(const rawnet::peer &p)
    {
        std::vector<int> cns;
        for(const rawnet::packet &q : p.on(0))
        {
            reader r(q.data);
            while(!r.done())
            {
                EXPECT_EQ(r.i(), POS);
                cns.push_back(r.i());
                EXPECT_EQ(r.byte(), 1);
                EXPECT_EQ(r.u(), 16 * 100);
                EXPECT_EQ(r.u(), 16 * 200);
                EXPECT_EQ(r.u(), 16 * 300);
            }
        }
        return cns;
    }

    // Deletes the 8-unit cube at the world's origin.
    bytes delcube() { return bytes().i(DELCUBE).i(0).i(0).i(0).i(1).i(1).i(1).i(8).i(4).i(0).i(2).i(0).i(2).i(0); }

    bool gotblock(const player &p) { return p.peer.first(1, CLIENTBLOCK) != nullptr; }
}

TEST_F(RelayedPlayers, APositionReachesTheOtherPlayerAndNeverItsSender)
{
    player a, b;
    enter(a);
    enter(b);
    for(int i = 0; i < 5; i++)
    {
        a.peer.send(0, positionof(a.cn), false);
        pump({ &a, &b }, 40);
    }
    pump({ &a, &b }, 200);
    std::vector<int> atb = positionsin(b.peer), ata = positionsin(a.peer);
    ASSERT_FALSE(atb.empty());
    for(int cn : atb) EXPECT_EQ(cn, a.cn);
    for(int cn : ata) EXPECT_NE(cn, a.cn) << "its own position came back";
    EXPECT_FALSE(a.peer.disconnected || b.peer.disconnected);
}

// The server's own parse of its relay logs each edit it applies; an edit it
// does not relay it does not apply.
TEST_F(RelayedPlayers, AnEditFromAPlayerWithoutRightsIsNeitherRelayedNorApplied)
{
    const std::string applied = "Edit command intercepted";
    player local, remote("127.0.0.2");
    enter(local);
    enter(remote);
    int before = said(applied);

    remote.peer.send(1, delcube());
    pump({ &local, &remote }, 400);
    EXPECT_FALSE(gotblock(local)) << "relayed from a player without rights";
    EXPECT_EQ(said(applied), before) << "applied to the server's world";
    EXPECT_FALSE(remote.peer.disconnected);

    local.peer.send(1, delcube());
    ASSERT_TRUE(rawnet::pumpuntil([&] {
        local.peer.service();
        remote.peer.service();
        drain();
    }, [&] { return gotblock(remote); }));
    reader r(remote.peer.first(1, CLIENTBLOCK)->data);
    EXPECT_EQ(r.i(), CLIENTBLOCK);
    EXPECT_EQ(r.i(), local.cn);
    r.u();
    EXPECT_EQ(r.i(), DELCUBE);
    pump({ &local, &remote }, 100);
    EXPECT_EQ(said(applied), before + 1) << "an administrator's edit changes the server's world";
}

namespace
{
    // A map whose script makes one NPC when the server loads it.
    struct NpcOnTheMap : ::testing::Test
    {
        serverflow::testserver server;

        void SetUp() override
        {
            ASSERT_TRUE(serverprocess::makemap(server.home.path, "npcs"));
            testsupport::writefile(server.home.file("data/base/npcs/map.lua"),
                "if SERVER then\n"
                "    bot = CAPI.npcadd('character')\n"
                "end\n");
            ASSERT_TRUE(server.start("base/npcs.tar.gz"));
        }
    };
}

// The server moves its NPC and announces it through its own relay: every
// player receives the NPC's position.
TEST_F(NpcOnTheMap, TheNpcsPositionReachesEveryPlayer)
{
    player a, b;
    ASSERT_TRUE(serverflow::joined(a, server.port)) << server.output();
    std::vector<serverflow::message> sync = a.entities(a.scenario);
    int npc = -1;
    for(const serverflow::message &m : sync)
        if(m.code == serverflow::LOGICENTITYCOMPLETENOTIFICATION && m.texts[0] == "character" && m.numbers[0] != a.cn)
            npc = m.numbers[0];
    ASSERT_GE(npc, 1) << "the NPC's character and its client number";
    ASSERT_TRUE(serverflow::joined(b, server.port));
    auto heard = [&](player &p) {
        std::vector<int> cns = records::positions(p.peer.on(0));
        return std::find(cns.begin(), cns.end(), npc) != cns.end();
    };
    EXPECT_TRUE(rawnet::pumpuntil([&] {
        a.peer.service();
        b.peer.service();
    }, [&] { return heard(a) && heard(b); })) << server.output();
}
