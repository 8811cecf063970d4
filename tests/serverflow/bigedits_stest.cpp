// An administrator's edits that would keep every program busy for minutes
// (a flip of 256^3 cells, a turn that squares a long row, a paste or a
// material over a huge selection, a flood of the largest edit, of remips or
// of map restarts): the server relays none of them beyond what its edits
// may cost, so it and the players it relays to stay responsive, and the
// largest edit it accepts still reaches the others. Edits beyond what the
// allowance has left, or than a period takes, wait and follow in order: a
// player's edit is never dropped, and only a sender far beyond any
// player's rate is sent away, told why.
#include "serverflow.h"

#include <chrono>

using namespace serverflow;
using rawnet::bytes;

namespace
{
    enum { EDITF = 37, EDITM = 39, FLIP = 40, COPY = 41, PASTE = 42, ROTATE = 43, REMIP = 46, PING = 26, PONG = 27, SERVMSG = 32,
           CLIENT = 82 };
    enum { TOP = 5 };

    // An edit at grid 1 of the cells from (x, y, z), size (sx, sy, sz), on
    // the top face, with the arguments that follow its selection.
    bytes edit(int code, int x, int y, int z, int sx, int sy, int sz, std::vector<int> args = {})
    {
        bytes b = bytes().i(code).i(x).i(y).i(z).i(sx).i(sy).i(sz).i(1).i(TOP).i(0).i(2 * sx).i(0).i(2 * sy).i(0);
        for(int a : args) b.i(a);
        return b;
    }

    struct BigEdits : scriptedserver
    {
        const char *name() const override { return "bigedits"; }
        const char *script() const override { return "-- an empty world\n"; }

        player editor, other;

        void SetUp() override
        {
            scriptedserver::SetUp();
            ASSERT_TRUE(joined(editor, server.port));
            ASSERT_TRUE(joined(other, server.port));
        }

        // Sends the edits in one packet and a ping after them, and waits
        // for the pong: a server busy with them would not answer for
        // minutes. A pong travels unreliably, so the ping is sent again
        // now and then.
        ::testing::AssertionResult answers(const bytes &edits, int mark)
        {
            editor.send(bytes().append(edits).i(PING).i(mark));
            for(int tries = 0; tries < 10; tries++)
            {
                if(editor.waitfor(PONG, 500)) return ::testing::AssertionSuccess();
                editor.send(bytes().i(PING).i(mark));
            }
            return ::testing::AssertionFailure() << "no pong: " << server.output();
        }

        // The codes of the editor's edits relayed to the other player so
        // far, once at least expected of them came (or timeout ms passed)
        // and a little longer for any after them.
        std::vector<int> relayed(size_t expected = 0, int timeout = 5000)
        {
            rawnet::pumpuntil([&] { editor.peer.service(); other.peer.service(); }, [&] { return received().size() >= expected; },
                              timeout);
            other.pump(200);
            return received();
        }

        std::vector<int> received()
        {
            std::vector<int> codes;
            for(const rawnet::packet &p : other.peer.on(1))
            {
                rawnet::reader r(p.data);
                while(!r.done() && !r.overread && r.i() == CLIENT)
                {
                    int cn = r.i(), len = r.u();
                    rawnet::reader block(p.data.data() + r.pos, std::min(size_t(std::max(len, 0)), r.len - r.pos));
                    r.pos += block.len;
                    // Only the editor sends, and only edits, with 13 fields and up
                    // to 2 arguments, and remips, with none.
                    while(cn == editor.cn && !block.done() && !block.overread)
                    {
                        int code = block.i();
                        codes.push_back(code);
                        int fields = code == ROTATE ? 14 : code == EDITM || code == EDITF ? 15 : code == REMIP ? 0 : 13;
                        for(int i = 0; i < fields; i++) block.i();
                    }
                }
            }
            return codes;
        }
    };

    TEST_F(BigEdits, EditsThatWouldStallThePlayersAreNotRelayed)
    {
        struct stall
        {
            const char *what;
            bytes edits;
        };
        const stall stalls[] = {
            { "a flip of 256^3 cells", edit(FLIP, 0, 0, 0, 256, 256, 256) },
            { "a turn of a row that squares to 256^2 cells", edit(ROTATE, 0, 0, 0, 256, 1, 1, { 1 }) },
            { "a copy of 256^3 cells", edit(COPY, 0, 0, 0, 256, 256, 256) },
            { "a material over 256^3 cells", edit(EDITM, 0, 0, 0, 256, 256, 256, { 1, -1 }) },
            { "a flip of 25^3 cells, which splits too many cubes", edit(FLIP, 0, 0, 0, 25, 25, 25) },
        };
        int mark = 0;
        for(const stall &s : stalls)
        {
            SCOPED_TRACE(s.what);
            EXPECT_TRUE(answers(s.edits, ++mark));
            EXPECT_TRUE(relayed().empty());
        }
        EXPECT_FALSE(editor.peer.disconnected);
    }

    // A flood of the largest edit waits for the allowance and reaches the
    // others whole, in order, at the rate the allowance earns: one such
    // edit (15872 cubes) every 97 ms after the first. What waited goes on
    // as reliably as it came, in whichever period it is relayed (as found,
    // the relays of later periods went unreliably, and an edit was lost).
    TEST_F(BigEdits, AFloodOfTheLargestEditIsRelayedWholeAtTheAllowancesPace)
    {
        bytes flood;
        for(int i = 0; i < 30; i++) flood.append(edit(FLIP, 256, 0, 256 + 32 * (i % 8), 24, 24, 24));
        auto begun = std::chrono::steady_clock::now();
        editor.send(flood);
        EXPECT_EQ(relayed(30, 15000), std::vector<int>(30, FLIP));
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
        EXPECT_GE(ms, 29 * 97 * 0.9) << "faster than the allowance earns";
        int relays = 0;
        for(const rawnet::packet &p : other.peer.on(1))
        {
            bool editors = false;
            rawnet::reader r(p.data);
            while(!r.done() && !r.overread && r.i() == CLIENT)
            {
                int cn = r.i(), len = r.u();
                if(cn == editor.cn) editors = true;
                r.pos += std::min(size_t(std::max(len, 0)), r.len - r.pos);
            }
            if(!editors) continue;
            relays++;
            EXPECT_TRUE(p.reliable) << "relay " << relays;
        }
        EXPECT_GT(relays, 10) << "spread over the periods";
        EXPECT_FALSE(editor.peer.disconnected);
    }

    // As it was found: a bind that pastes and then pushes the face (after a
    // copy) left the pushed cell in the sender's world and solid in the
    // others': the paste was charged the largest edit, spending the whole
    // allowance, and the push after it was dropped. A paste costs the
    // cells it covers and the cubes of its block, so pastes of a small copy
    // and the edits between them all pass at once.
    TEST_F(BigEdits, APasteCostsWhatItsBlockHoldsAndTheEditsAfterItFollow)
    {
        bytes edits = edit(COPY, 64, 64, 64, 2, 2, 1);
        std::vector<int> expected = { COPY };
        for(int i = 0; i < 20; i++)
        {
            edits.append(edit(PASTE, 64, 64 + 2 * i, 64, 2, 2, 1)).append(edit(EDITF, 64, 64 + 2 * i, 64, 2, 2, 1, { 1, 0 }));
            expected.insert(expected.end(), { PASTE, EDITF });
        }
        ASSERT_TRUE(answers(edits, 1));
        EXPECT_EQ(relayed(expected.size()), expected);
    }

    // As it was found: a script's 256 cube edits in one packet ended its
    // sender's session ("overflow"), as a period takes 200 messages of a
    // client at most. The rest waits for the next periods.
    TEST_F(BigEdits, MoreEditsThanAPeriodTakesWaitForTheNextPeriods)
    {
        bytes edits;
        for(int i = 0; i < 256; i++) edits.append(edit(EDITF, 64 * (i % 16), 64 * (i / 16), 768, 1, 1, 1, { -1, 1 }));
        ASSERT_TRUE(answers(edits, 1));
        EXPECT_EQ(relayed(256), std::vector<int>(256, EDITF));
        EXPECT_FALSE(editor.peer.disconnected) << server.output();
    }

    // Edits beyond any player's rate pile up at the server: their sender is
    // told why and sent away once far more waits than a player ever sends.
    TEST_F(BigEdits, ASenderFarBeyondAnyPlayersRateIsToldAndSentAway)
    {
        bytes burst;
        for(int i = 0; i < 1000; i++) burst.append(edit(FLIP, 256, 0, 256 + 32 * (i % 8), 24, 24, 24));
        for(int i = 0; i < 40 && !editor.peer.disconnected; i++)
        {
            editor.send(burst);
            editor.pump(20);
        }
        for(int i = 0; i < 250 && !editor.peer.disconnected; i++) editor.pump(20);
        EXPECT_TRUE(editor.peer.disconnected);
        const message *told = editor.last(SERVMSG);
        ASSERT_TRUE(told) << server.output();
        EXPECT_EQ(told->texts[0], "The server disconnects you: you sent far more than it takes from one player.");
        EXPECT_NE(server.output().find("disconnected because: overflow"), std::string::npos) << server.output();
    }

    // As it was found: remips at 200 a second for 3 s kept a receiving client
    // rebuilding its world for more than a minute. A remip rebuilds the
    // whole world, which costs at least as much as four of the largest
    // edits, and the allowance earns one largest edit every 100 ms: after
    // the first, one remip passes every 400 ms at most; the others wait,
    // and the server answers the other player meanwhile.
    TEST_F(BigEdits, RemipsReachTheOthersOnlyAsFastAsTheEditAllowanceAllows)
    {
        bytes burst;
        for(int i = 0; i < 50; i++) burst.i(REMIP);
        auto begun = std::chrono::steady_clock::now();
        editor.send(burst);
        EXPECT_EQ(relayed(1), std::vector<int> { REMIP });

        auto elapsed = [&] { return std::chrono::steady_clock::now() - begun; };
        while(elapsed() < std::chrono::seconds(3))
        {
            editor.pump(5);
            other.peer.service();
        }
        other.send(bytes().i(PING).i(7));
        EXPECT_TRUE(other.waitfor(PONG, 2000)) << "the server did not answer the other player";
        double ms = std::chrono::duration<double, std::milli>(elapsed()).count();
        size_t passed = relayed().size();
        EXPECT_GE(passed, 2u) << "the allowance earned since is spent";
        EXPECT_LE(double(passed), 2 + ms / 400) << "remips relayed in " << ms << " ms";
        EXPECT_FALSE(editor.peer.disconnected);
    }

    // A map restart loads the whole world again on the server and on every
    // player: it pays as a remip does.
    TEST_F(BigEdits, MapRestartsAskedAtOnceRestartTheMapOnce)
    {
        bytes restarts;
        for(int i = 0; i < 10; i++) restarts.i(RESTARTMAP);
        ASSERT_TRUE(answers(restarts, 1));
        other.pump(500);
        EXPECT_EQ(other.all(PREPAREFORNEWSCENARIO).size(), 1u) << server.output();
        EXPECT_NE(server.output().find("asked to rebuild the world beyond what its edits may cost"), std::string::npos)
            << server.output();
    }
}
