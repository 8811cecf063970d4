// The server keeps its own world and bodies in step by reading what it
// relays to its own client: here the server part runs in the test's
// process with its own client in a local slot, as the server program has
// it, and two peers of the test's own play the players.
#include "nettest.h"
#include "records.h"
#include "server.h"
#include "game.h"
#include "clientqueue.h"
#include "gameserver.h"
#include "kx_lua.h"
#include "message_system.h"
#include "octa.h"
#include "netclient.h"
#include "packetbuf.h"
#include "stdoutcapture.h"
#include "world.h"

using namespace nettest;
using rawnet::bytes;
using rawnet::reader;

namespace
{
    enum { DELCUBE = 45, SOUND = 6, SPECTATOR = 56 };

    // Deletes the 8-unit cube at (x, 0, 0): the selection (origin, size,
    // grid, orientation, cx, cxs, cy, cys, corner).
    bytes delcube(int x) { return bytes().i(DELCUBE).i(x).i(0).i(0).i(1).i(1).i(1).i(8).i(4).i(0).i(2).i(0).i(2).i(0); }

    bool solid(int x) { return !isempty(lookupcube(x, 0, 0, 8)); }

    struct OwnRelay : hostfixture
    {
        rawnet::peer a, b;
        int own = -1;

        void SetUp() override
        {
            hostfixture::SetUp();
            runmap();
            ASSERT_EQ(join(a), 0);
            ASSERT_EQ(join(b, { &a }), 1);
            joins();
            own = localconnect();
            server::getinfo(own)->uniqueId = server::UID_SERVER_CLIENT;
            fpsent *d = game::newclient(own);
            d->serverControlled = true;
            d->uniqueId = server::UID_SERVER_CLIENT;
            ASSERT_FALSE(enter(a, { &b }).empty());
            ASSERT_FALSE(enter(b, { &a }).empty());
        }

        void TearDown() override
        {
            capturestdout([] { localdisconnect(true, -1); });
            hostfixture::TearDown();
        }

        // The map's lower half is solid; both players log in from this
        // machine.
        virtual void joins() {}

        // Sends from a (or from), then waits several world-state periods for b's
        // relayed block; whether it came.
        bool relayed(const bytes &m, rawnet::peer *from = nullptr)
        {
            if(!from) from = &a;
            b.received.clear();
            from->send(1, bytes().append(m).i(PING).i(9));
            pumpuntil({ &a, &b, from }, [&] { return from->first(1, PONG) != nullptr; });
            from->received.clear();
            return pumpuntil({ &a, &b, from }, [&] { return b.first(1, CLIENTBLOCK) != nullptr; }, 150);
        }
    };

    // An outsider joins too, from another address, which the server
    // gives no edit rights when it logs in.
    struct OwnRelayRights : OwnRelay
    {
        rawnet::peer outsider { "127.0.0.2" };

        void joins() override { ASSERT_EQ(join(outsider, { &a, &b }), 2); }
    };
}

// The server applies exactly the edits it relays: none from a client that
// may not edit.
TEST_F(OwnRelayRights, AnEditChangesTheServersWorldOnlyWhenItsSenderMayEdit)
{
    ASSERT_FALSE(enter(outsider, { &a, &b }).empty());
    ASSERT_TRUE(solid(8) && solid(16));
    ASSERT_TRUE(server::isAdmin(0) && !server::isAdmin(2));
    EXPECT_FALSE(relayed(delcube(8), &outsider)) << "a player without edit rights";
    EXPECT_TRUE(solid(8)) << "not applied either";

    EXPECT_TRUE(relayed(delcube(8))) << "an administrator";
    EXPECT_FALSE(solid(8)) << "applied to the server's world";
    EXPECT_TRUE(solid(16)) << "and nothing beside it";
    EXPECT_FALSE(a.disconnected);
    EXPECT_FALSE(b.disconnected);
}

// A player's relayed position moves its body on the server, at once.
TEST_F(OwnRelay, ARelayedPositionMovesThePlayersBodyOnTheServer)
{
    // Flags: only the position, in sixteenths.
    a.send(0, bytes().i(POS).i(0).raw(1).u(160).u(320).u(8000), false);
    fpsent *body = game::getclient(0);
    ASSERT_NE(body, nullptr);
    ASSERT_TRUE(pumpuntil({ &a, &b }, [&] { return b.first(0, POS) != nullptr; }));
    EXPECT_EQ(body->o, vec(10, 20, 500));
    EXPECT_EQ(body->smoothmillis, 0) << "no smoothing on the server";
}

// An NPC's body is moved by the server alone; its announced position
// reaches the players, and coming back in the relay it changes nothing.
TEST_F(OwnRelay, AnNpcsPositionReachesThePlayersAndIsNotAppliedBackToIt)
{
    int npc = localconnect();
    fpsent *d = game::newclient(npc);
    d->serverControlled = true;
    d->uniqueId = 12;
    d->o = vec(100, 200, 600);
    capturestdout([&] { game::sendposition(d, false); });
    d->o = vec(300, 300, 600);
    ASSERT_TRUE(pumpuntil({ &a, &b }, [&] { return a.first(0, POS) && b.first(0, POS); }));
    for(rawnet::peer *p : { &a, &b })
    {
        reader r(p->first(0, POS)->data);
        EXPECT_EQ(r.i(), POS);
        EXPECT_EQ(r.i(), npc);
    }
    EXPECT_EQ(d->o, vec(300, 300, 600));
    capturestdout([&] { game::clientdisconnected(npc, false); });
}

// What the server's own client is sent may hold codes it has no use for;
// it steps over them by their size and acts on the rest.
TEST_F(OwnRelay, TheServersOwnParseStepsOverCodesItDoesNotHandle)
{
    bytes inner = bytes().i(SOUND).i(3).i(SPECTATOR).i(1).i(0).append(delcube(8));
    bytes block = bytes().i(CLIENTBLOCK).i(0).u(int(inner.data.size())).append(inner);
    packetbuf p(int(block.data.size()), ENET_PACKET_FLAG_RELIABLE);
    p.put(block.data.data(), int(block.data.size()));
    ENetPacket *packet = p.finalize();
    capturestdout([&] { localservertoclient(1, packet); });
    EXPECT_FALSE(solid(8));
    EXPECT_TRUE(solid(16));
}

// Scripts may make more NPCs than client numbers a record can have (128):
// the world state is still built whole, from every client that has a
// record, and the players receive each NPC's position once.
TEST_F(OwnRelay, MoreNpcsThanClientRecordsStillMakeOneWholeWorldState)
{
    std::vector<int> npcs;
    for(int i = 0; i < 140; i++)
    {
        int cn = localconnect();
        if(!server::getinfo(cn)) continue;
        fpsent *d = game::newclient(cn);
        d->serverControlled = true;
        d->uniqueId = 1000 + cn;
        d->o = vec(16, 16, 600);
        capturestdout([&] { game::sendposition(d, false); });
        npcs.push_back(cn);
    }
    // Slots 0 and 1 are the peers', 2 the server's own client: the NPCs
    // take 3 to 127.
    ASSERT_EQ(npcs.size(), 125u);
    std::vector<int> seen;
    ASSERT_TRUE(pumpuntil({ &a, &b }, [&] {
        seen = records::positions(a.on(0));
        return seen.size() >= npcs.size();
    }));
    EXPECT_EQ(seen, npcs);
    for(int cn : npcs) game::clientdisconnected(cn, false);
}

// The scripts may take a chat line for themselves by answering true; a hook
// that fails has not answered, and the line still reaches the others.
TEST_F(OwnRelay, AChatLineIsKeptBackOnlyWhenTheScriptsHookAnswersTrue)
{
    ASSERT_TRUE(lua::engine.hashandle()) << "the map's";
    const struct { const char *hook; bool relayed; } cases[] = {
        { "function handle_textmsg(uid, text) return true end", false },
        { "function handle_textmsg(uid, text) return false end", true },
        { "function handle_textmsg(uid, text) error('the hook is broken') end", true },
        { "function handle_textmsg(uid, text) return nil end", true },
        { "handle_textmsg = nil", true },
    };
    for(const auto &c : cases)
    {
        capturestdout([&] { lua::engine.exec(c.hook); });
        bool got = false;
        capturestdout([&] { got = relayed(bytes().i(TEXT).s("a line")); });
        EXPECT_EQ(got, c.relayed) << c.hook;
    }
    EXPECT_FALSE(a.disconnected);
}

// A client without a body yet receives nothing, but what it gave to relay
// goes out with one world state only, like everyone's.
TEST_F(OwnRelay, WhatAClientWithoutABodySentIsRelayedOnce)
{
    capturestdout([] { game::clientdisconnected(0, false); });
    a.received.clear();
    a.send(1, bytes().i(TEXT).s("before my body"));
    pumpuntil({ &a, &b }, [] { return false; }, 250);
    int blocks = 0;
    for(const rawnet::packet &q : b.on(1))
    {
        reader r(q.data);
        if(r.i() != CLIENTBLOCK || r.i() != 0) continue;
        r.u();
        EXPECT_EQ(r.i(), TEXT);
        EXPECT_EQ(r.s(), "before my body");
        blocks++;
    }
    EXPECT_EQ(blocks, 1) << "world states of about 33 ms in 250 ms";
    EXPECT_EQ(a.on(0).size() + a.on(1).size(), 0u) << "nothing reaches a client without a body";
}

// The server's own client is sent the typed messages every player gets;
// those the server has no handler for are read and dropped, and what
// follows them in the packet is still acted on.
TEST_F(OwnRelay, TheServersOwnParseReadsPastTypedMessagesItHasNoHandlerFor)
{
    capturestdout([] { MessageSystem::MessageManager::registerAll(); });
    enum { PERSONALSERVERMESSAGE = 1001, NOTIFYNUMENTITIES = 1015 };
    bytes block = bytes().i(CLIENTBLOCK).i(0).u(int(delcube(8).data.size())).append(delcube(8));
    bytes all = bytes().i(PERSONALSERVERMESSAGE).s("a title").s("its text").i(NOTIFYNUMENTITIES).i(12).append(block);
    packetbuf p(int(all.data.size()), ENET_PACKET_FLAG_RELIABLE);
    p.put(all.data.data(), int(all.data.size()));
    ENetPacket *packet = p.finalize();
    int level = logger::current_level;
    logger::current_level = logger::ERROR;
    std::string out = capturestdout([&] { localservertoclient(1, packet); });
    logger::current_level = level;
    EXPECT_FALSE(solid(8));
    EXPECT_EQ(out.find("no handler present"), std::string::npos) << out;
}
