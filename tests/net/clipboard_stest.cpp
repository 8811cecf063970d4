// The copy-paste handshake through the server: a copy clears the copier's
// stored clipboard, its block is kept (with impossible lengths stored as
// none), and the next paste forwards a new block to every other client
// (it replaces what they hold for the copier), later pastes only to the
// clients that joined at or after the copy. Codes the server consumes
// itself never reach the others.
#include "nettest.h"
#include "server.h"
#include "gameserver.h"
#include "world.h"

using namespace nettest;
using rawnet::bytes;
using rawnet::reader;

namespace
{
    enum { COPY = 41, PASTE = 42 };

    bytes withselection(int code)
    {
        // origin 8,0,0, size 1,1,1, grid 8, orient 4, cx 0, cxs 2, cy 0, cys 2, corner 0
        return bytes().i(code).i(8).i(0).i(0).i(1).i(1).i(1).i(8).i(4).i(0).i(2).i(0).i(2).i(0);
    }

    struct Clipboard : hostfixture
    {
        // The copier logs in from this machine, so the server gives it edit
        // rights, or from another address, which gets none.
        rawnet::peer local, remote { "127.0.0.2" }, before, after;
        rawnet::peer *copier = &local;
        int copiercn = -1, aftercn = -1;

        // The copier and a peer join and log in at 100, the copy is at 200,
        // the last peer joins at 300.
        void copythenjoin(bool rights = true)
        {
            runmap();
            if(!rights) copier = &remote;
            totalmillis = 100;
            copiercn = join(*copier);
            ASSERT_GE(copiercn, 0);
            ASSERT_GE(join(before, { copier }), 0);
            ASSERT_TRUE(login(*copier, { &before }));
            ASSERT_EQ(server::isAdmin(copiercn), rights);
            totalmillis = 200;
            roundtrip(withselection(COPY));
            totalmillis = 300;
            aftercn = join(after, { copier, &before });
            ASSERT_GE(aftercn, 0);
        }

        // Sends b and a ping from the copier and waits for the pong.
        void roundtrip(const bytes &b)
        {
            copier->received.clear();
            copier->send(1, bytes().append(b).i(PING).i(1));
            ASSERT_TRUE(pumpuntil({ copier, &before, &after }, [&] { return copier->first(1, PONG) != nullptr; }));
        }

        // Waits a few world-state periods for a clipboard to arrive.
        void settle() { pumpuntil({ copier, &before, &after }, [] { return false; }, 120); }
    };
}

TEST_F(Clipboard, ANewBlockGoesToEveryoneThenOnlyToClientsThatJoinedAfterTheCopy)
{
    copythenjoin();
    // Between the copy and its block there is nothing to forward.
    roundtrip(withselection(PASTE));
    settle();
    EXPECT_EQ(after.first(1, CLIPBOARD), nullptr);

    roundtrip(bytes().i(CLIPBOARD).i(100).i(5).raw(1).raw(2).raw(3).raw(4).raw(5));
    roundtrip(withselection(PASTE));
    ASSERT_TRUE(pumpuntil({ copier, &before, &after }, [&] { return after.first(1, CLIPBOARD) != nullptr; }));
    reader r(after.first(1, CLIPBOARD)->data);
    EXPECT_EQ(r.i(), CLIPBOARD);
    EXPECT_EQ(r.i(), copiercn);
    EXPECT_EQ(r.i(), 100);
    EXPECT_EQ(r.i(), 5);
    for(int b = 1; b <= 5; b++) EXPECT_EQ(r.byte(), b);
    EXPECT_TRUE(r.done());
    EXPECT_TRUE(after.first(1, CLIPBOARD)->reliable);
    ASSERT_TRUE(pumpuntil({ copier, &before, &after }, [&] { return before.first(1, CLIPBOARD) != nullptr; }));
    EXPECT_EQ(before.first(1, CLIPBOARD)->data, after.first(1, CLIPBOARD)->data);
    EXPECT_EQ(copier->first(1, CLIPBOARD), nullptr) << "the copier has its own";

    // The same block again: the clients there at the copy replayed it.
    before.received.clear();
    after.received.clear();
    roundtrip(withselection(PASTE));
    ASSERT_TRUE(pumpuntil({ copier, &before, &after }, [&] { return after.first(1, CLIPBOARD) != nullptr; }));
    settle();
    EXPECT_EQ(before.first(1, CLIPBOARD), nullptr);
}

TEST_F(Clipboard, ABlockOfImpossibleLengthIsStoredAsNone)
{
    copythenjoin();
    struct { int unpacked, packed; } cases[] = { { 100, 70000 }, { 0, 5 }, { -4, 5 }, { 1 << 21, 5 }, { 100, 0 } };
    for(auto &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.unpacked) + ", " + std::to_string(c.packed));
        bytes block = bytes().i(CLIPBOARD).i(c.unpacked).i(c.packed);
        for(int i = 0; i < std::min(std::max(c.packed, 0), 70000); i++) block.raw(uint8_t(i));
        after.received.clear();
        roundtrip(block);
        roundtrip(withselection(PASTE));
        ASSERT_TRUE(pumpuntil({ copier, &before, &after }, [&] { return after.first(1, CLIPBOARD) != nullptr; }));
        reader r(after.first(1, CLIPBOARD)->data);
        EXPECT_EQ(r.i(), CLIPBOARD);
        EXPECT_EQ(r.i(), copiercn);
        EXPECT_EQ(r.i(), 0);
        EXPECT_EQ(r.i(), 0);
        EXPECT_TRUE(r.done());
        EXPECT_FALSE(copier->disconnected);
    }
}

TEST_F(Clipboard, AClientWithoutEditRightsStoresNoBlock)
{
    copythenjoin(false);
    roundtrip(bytes().i(CLIPBOARD).i(100).i(2).raw(7).raw(7));
    roundtrip(withselection(PASTE));
    settle();
    EXPECT_EQ(after.first(1, CLIPBOARD), nullptr);
    EXPECT_EQ(before.first(1, CLIPBOARD), nullptr);
    EXPECT_FALSE(copier->disconnected);
}

TEST_F(hostfixture, TheActingClientCodeIsConsumedNotRelayed)
{
    rawnet::peer a, b;
    int acn = join(a);
    ASSERT_GE(acn, 0);
    ASSERT_GE(join(b, { &a }), 0);
    ASSERT_FALSE(enter(a, { &b }).empty());
    ASSERT_FALSE(enter(b, { &a }).empty());
    a.send(1, bytes().i(FROMAI).i(1).i(FROMAI).i(-1).i(PING).i(3));
    ASSERT_TRUE(pumpuntil({ &a, &b }, [&] { return a.first(1, PONG) != nullptr; }));
    pumpuntil({ &a, &b }, [] { return false; }, 120);
    EXPECT_EQ(b.first(1, CLIENTBLOCK), nullptr);
    EXPECT_FALSE(a.disconnected);
    EXPECT_FALSE(b.disconnected);
}

TEST_F(hostfixture, AClientNumberWithoutARecordHasNoUniqueId)
{
    EXPECT_EQ(server::getUniqueId(0), nullptr);
    EXPECT_EQ(server::getUniqueId(-1), nullptr);
    EXPECT_EQ(server::getUniqueId(1 << 20), nullptr);
    rawnet::peer a;
    int cn = join(a);
    ASSERT_GE(cn, 0);
    ASSERT_NE(server::getUniqueId(cn), nullptr);
    EXPECT_EQ(*server::getUniqueId(cn), int(server::UID_BEFORE_LOGIN));
}
