// A map whose chat hook runs away where no instruction is counted: in a
// pattern that backtracks, in interning strings that share a hash, in
// building a string of gigabytes. One chat line from a peer costs the
// server no more than the hook's budget: it logs the stop naming the map,
// answers another player's ping at once, and keeps both connected.
#include "serverflow.h"

#include <chrono>

using namespace serverflow;
using rawnet::bytes;

namespace
{
    enum { TEXT = 5, PING = 26, PONG = 27 };

    struct runaway
    {
        const char *what, *body, *stop;
    };

    const runaway RUNAWAYS[] =
    {
        { "a pattern that backtracks", "string.find(string.rep('a', 3000), '.-.-.-.-b')", "stopped: it ran past its budget of" },
        { "strings that share a hash", "local t = {} for i = 1, 1e7 do t[i] = string.rep('y', 1000) .. i end",
          "stopped: it ran past its budget of 2 seconds of the processor" },
        { "a string of gigabytes", "local s = text while true do s = s .. s end", "stopped: it ran past its budget of 256 megabytes of memory" },
    };

    double seconds(std::chrono::steady_clock::time_point since)
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    }
}

TEST(HookBudget, AChatLineWhoseHookRunsAwayInTheLibraryCostsTheServerOnlyTheHooksBudget)
{
    for(const runaway &r : RUNAWAYS)
    {
        SCOPED_TRACE(r.what);
        testserver server;
        ASSERT_TRUE(server.startscripted("chatty", std::string("function handle_textmsg(uid, text) ") + r.body + " end\n"));
        player chatter, other;
        ASSERT_TRUE(joined(chatter, server.port)) << server.output();
        ASSERT_TRUE(joined(other, server.port)) << server.output();
        chatter.alongside = [&] { other.peer.service(); };
        other.alongside = [&] { chatter.peer.service(); };
        auto sent = std::chrono::steady_clock::now();
        chatter.send(bytes().i(TEXT).s("one line"));
        chatter.pump(50);
        // The other player's ping waits behind the hook at most.
        other.send(bytes().i(PING).i(7));
        ASSERT_TRUE(other.waitfor(PONG, 30000)) << server.output();
        // Two seconds of the processor; the rest a margin for a loaded
        // machine (the landed server took 134 s on the pattern).
        EXPECT_LT(seconds(sent), 15) << server.output();
        EXPECT_TRUE(server.process->waitfor(std::string("script of map base/chatty.tar.gz ") + r.stop, 10)) << server.output();
        other.got.clear();
        other.send(bytes().i(PING).i(8));
        EXPECT_TRUE(other.waitfor(PONG, 3000)) << server.output();
        EXPECT_FALSE(chatter.peer.disconnected) << server.output();
        EXPECT_FALSE(other.peer.disconnected) << server.output();
    }
}
