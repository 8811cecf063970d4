// Calls the engine makes for a map that spend their time where no
// instruction is counted: in a library function (a pattern that backtracks
// without end, string.rep, a table's shift), in what one instruction does
// (interning a string among many of one hash, comparing long strings) or in
// building what no memory holds. Each ends within its budget, of a frame's
// hook or of any other call, measured in the processor time the call took;
// the user's own code is not stopped by the time, a map's code it reaches
// is. The stop names the script that ran. A frame hook stopped again and
// again is switched off, and one that fails the same way at every frame is
// logged once with a count.
#include "scripthost.h"
#include "kx_lua_budget.h"
#include "scriptcall.h"

#include <ctime>

namespace
{
    bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

    double cpuseconds()
    {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec + t.tv_nsec / 1e9;
    }

    // What one call of a hook logged, and the processor time it took.
    struct called
    {
        std::string log;
        double seconds;
    };

    // The global function name called as the engine calls a hook of the
    // map's, at every frame when frame is set.
    called callhook(const char *name, bool frame)
    {
        called c;
        double start = cpuseconds();
        c.log = capturestdout([&] {
            scriptcall call(nullptr, name);
            if(frame) call.perframe();
            call.run(0);
        });
        c.seconds = cpuseconds() - start;
        return c;
    }

    const std::string FRAMESTOP = "stopped: it ran past the budget of one frame";
    const std::string CALLSTOP = "stopped: it ran past its budget of";
    const std::string MEMORYSTOP = "megabytes of memory";

    // A frame's hook ends within a few of its 10 ms, any other call within
    // a second past its 2 s: margins for a loaded machine.
    double bound(bool frame) { return frame ? 0.25 : lua::budget::SECONDS + 1.5; }
}

TEST_F(ScriptHost, ACallThatRunsAwayInTheLibraryEndsWithinItsBudget)
{
    // One concatenation of forty megabytes, asked for at once.
    std::string JOINED = "local s = string.rep('x', 2^20) s = s";
    for(int i = 1; i < 40; i++) JOINED += " .. s";
    // Long strings that differ only at their end, for the comparisons.
    eval("long_a = string.rep('x', 2e7) .. 'a' long_b = string.rep('x', 2e7) .. 'b'");
    struct runaway
    {
        const char *what, *body;
        bool frame;
        std::string stop;
    };
    const runaway runaways[] =
    {
        { "a pattern that backtracks", "string.find(string.rep('a', 3000), '.-.-.-.-b')", false, CALLSTOP },
        { "a pattern that backtracks", "string.find(string.rep('a', 3000), '.-.-.-.-b')", true, FRAMESTOP },
        { "gsub that backtracks", "string.gsub(string.rep('a', 3000), '.-.-.-.-b', '')", true, FRAMESTOP },
        { "gmatch that backtracks", "for x in string.gmatch(string.rep('a', 3000), '(.-)(.-)(.-)b') do end", true, FRAMESTOP },
        { "match that backtracks", "string.match(string.rep('a', 3000), '(a*a*a*a*)b')", true, FRAMESTOP },
        { "strings interned among one hash", "local t = {} for i = 1, 1e7 do t[i] = string.rep('y', 1000) .. i end", false, CALLSTOP },
        { "strings interned among one hash", "local t = {} for i = 1, 1e7 do t[i] = string.rep('y', 1000) .. i end", true, FRAMESTOP },
        { "long strings compared", "while long_a < long_b do end", false, CALLSTOP },
        { "long strings compared", "while long_a < long_b do end", true, FRAMESTOP },
        { "an empty string repeated", "for i = 1, 1e9 do string.rep('', 2^31 - 1) end", true, FRAMESTOP },
        { "a table shifted", "table.insert({}, -2^30, 'x')", false, CALLSTOP },
        { "a table walked", "local t = {} for i = 1, 1e5 do t[i] = '' end while true do table.concat(t) end", true, FRAMESTOP },
        { "a sort", "local t = {} for i = 1, 3e5 do t[i] = -i end table.sort(t, rawequal)", true, FRAMESTOP },
        { "a string of gigabytes", "string.rep('x', 2^30)", false, MEMORYSTOP },
        { "a string of gigabytes", "string.rep('x', 2^30)", true, MEMORYSTOP },
        { "strings joined past the memory", JOINED.c_str(), true, MEMORYSTOP },
        { "a table grown", "local t = {} local i = 0 while true do i = i + 1 t[i] = i end", false, MEMORYSTOP },
    };
    int n = 0;
    for(const runaway &r : runaways)
    {
        SCOPED_TRACE(std::string(r.what) + (r.frame ? ", a frame's hook" : ", a call"));
        // A hook of its own for each: three stops of one switch it off.
        std::string name = "runaway" + std::to_string(n++);
        eval("function " + name + "() " + r.body + " end");
        called c = callhook(name.c_str(), r.frame);
        EXPECT_TRUE(has(c.log, r.stop)) << c.log;
        EXPECT_LT(c.seconds, bound(r.frame)) << c.log;
        // The next call runs, with a budget of its own.
        EXPECT_EQ(eval("local n = 0 for i = 1, 1000 do n = n + i end return n"), "500500");
    }
    // What needs no time is not stopped.
    eval("function quick() quick_result = #string.rep('', 2^31 - 1) .. #string.rep('ab', 3) end");
    called c = callhook("quick", true);
    EXPECT_EQ(eval("return quick_result"), "06") << c.log;
}

// The user's own code may wait on the engine's long work, so the time does
// not stop it (its instructions still do); a map's code that it reaches is
// stopped as any call of the map's is.
TEST_F(ScriptHost, TheTimeStopsAMapsCodeNotTheUsersOwn)
{
    testsupport::tempdir dir;
    // The map's comparisons never end: only the time can stop them, however
    // fast or slow this machine compares.
    testsupport::writefile(dir.file("map.lua"), "function map_compares() while true do local less = long_a < long_b end end\n");
    eval("long_a = string.rep('x', 2e7) .. 'a' long_b = string.rep('x', 2e7) .. 'b'");
    // How many comparisons take well over the time of a call; a busy
    // machine's slower sample only makes the user's run longer.
    double start = cpuseconds();
    eval("for i = 1, 20 do local less = long_a < long_b end");
    int over = int(20 * (lua::budget::SECONDS + 1) / std::max(cpuseconds() - start, 1e-3)) + 1;
    std::string own = eval("for i = 1, " + std::to_string(over) + " do local less = long_a < long_b end return 'done'");
    EXPECT_EQ(own, "done");
    capturestdout([&] { ASSERT_TRUE(lua::runmapscript(dir.file("map.lua").c_str(), "base/comparing.tar.gz")); });
    std::string reached = eval("map_compares() return 'done'");
    EXPECT_TRUE(has(reached, "script of map base/comparing.tar.gz stopped: it ran past its budget of 2 seconds")) << reached;
}

// The stop names whose code ran: the map's, or the user's even where the
// map's rights hold (a hook of the user's start-up script), or neither.
TEST_F(ScriptHost, TheStopNamesTheScriptThatRan)
{
    testsupport::tempdir dir;
    testsupport::writefile(dir.file("start.lua"), "function users_hook() while true do end end\n");
    testsupport::writefile(dir.file("map.lua"), "function maps_hook() while true do end end\n");
    std::string ran = capturestdout([&] { lua::engine.execf_discard(dir.file("start.lua").c_str()); });
    called users = callhook("users_hook", true);
    EXPECT_TRUE(has(users.log, "user script " + dir.file("start.lua") + " stopped: it ran past the budget of one frame")) << users.log;
    capturestdout([&] { ASSERT_TRUE(lua::runmapscript(dir.file("map.lua").c_str(), "base/named.tar.gz")); });
    users = callhook("users_hook", true);
    EXPECT_TRUE(has(users.log, "user script " + dir.file("start.lua") + " stopped")) << users.log;
    EXPECT_FALSE(has(users.log, "of map")) << users.log;
    called maps = callhook("maps_hook", true);
    EXPECT_TRUE(has(maps.log, "script of map base/named.tar.gz stopped: it ran past the budget of one frame")) << maps.log;
}

// Stopped every other frame, a hook is switched off on its third stop in
// the window; failing the same way at every frame, it is logged once, then
// how often it failed again.
TEST_F(ScriptHost, AFrameHookStoppedAgainAndAgainIsSwitchedOffAndARepeatedFailureIsLoggedOnce)
{
    eval("flaky_calls = 0 function flaky() flaky_calls = flaky_calls + 1 if flaky_calls % 2 == 0 then while true do end end end");
    std::string log;
    for(int i = 0; i < 12; i++) log += callhook("flaky", true).log;
    EXPECT_TRUE(has(log, "the frame hook flaky of user script [string")) << log;
    EXPECT_TRUE(has(log, "was stopped 3 times within 10 seconds; it is switched off until another map runs")) << log;
    EXPECT_EQ(eval("return flaky_calls"), "6") << log;

    eval("failing_calls = 0 function failing() failing_calls = failing_calls + 1 if failing_calls <= 25 then error('broken', 0) end end");
    log.clear();
    for(int i = 0; i < 30; i++) log += callhook("failing", true).log;
    size_t first = log.find("broken");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("broken", first + 1), std::string::npos) << log;
    EXPECT_TRUE(has(log, "the frame hook failing failed the same way again, 10 times so far")) << log;
    EXPECT_TRUE(has(log, "the frame hook failing failed the same way again, 24 times in all")) << log;
    EXPECT_EQ(eval("return failing_calls"), "30") << log;
}

// A finalizer runs where the collector steps, also outside any call: one
// that fails is logged, one that never ends is stopped at a frame's budget,
// and finalizers that keep running away are switched off, so a thousand of
// them cost three stops. The program goes on; otherwise a proxy is Lua's.
TEST_F(ScriptHost, FinalizersThatFailOrNeverEndAreLoggedStoppedAndSwitchedOff)
{
    const char *const proxy = "local function proxy(f) local p = newproxy(true) getmetatable(p).__gc = f end\n";
    std::string log = output(std::string(proxy) + "proxy(function() error('the finalizer broke', 0) end)");
    log += capturestdout([] { lua_gc(lua::engine.state(), LUA_GCCOLLECT, 0); });
    EXPECT_TRUE(has(log, "a finalizer failed: the finalizer broke")) << log;
    // The collector may run them while the chunk that makes them runs:
    // its budget is its own.
    double start = cpuseconds();
    log = output(std::string(proxy) + "for i = 1, 1000 do proxy(function() while true do end end) end\n"
                 "kept = newproxy(true) getmetatable(kept).__index = function(_, k) return k .. '!' end");
    log += capturestdout([] { lua_gc(lua::engine.state(), LUA_GCCOLLECT, 0); });
    EXPECT_LT(cpuseconds() - start, 5 * bound(true)) << log;
    EXPECT_TRUE(has(log, "stopped: it ran past the budget of one frame")) << log;
    EXPECT_TRUE(has(log, "the proxies' finalizer of user script [string")) << log;
    EXPECT_TRUE(has(log, "was stopped 3 times within 10 seconds; it is switched off until another map runs")) << log;
    EXPECT_EQ(eval("return kept.x"), "x!");
    EXPECT_EQ(eval("return getmetatable(newproxy(kept)) == getmetatable(kept)"), "true");
    EXPECT_TRUE(has(eval("return select(2, pcall(newproxy, 'x'))"), "boolean or proxy expected"));
    EXPECT_EQ(eval("return getmetatable(newproxy(false))"), "nil");
}
