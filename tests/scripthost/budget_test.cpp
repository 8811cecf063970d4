// The step budget of script calls from native code: a call that runs past
// it is stopped with an error, however it tries to catch the error or to
// run on in a coroutine; the next call has its budget anew; a call that
// ends in time is untouched.
#include "scripthost.h"
#include "kx_lua_budget.h"

namespace
{
    const std::string STOPPED = "stopped: it ran past its budget of " + std::to_string(int(lua::budget::MILLIONS)) + " million instructions";

    bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
}

TEST_F(ScriptHost, ACallPastItsBudgetIsStoppedHoweverItRuns)
{
    const char *const runaways[] =
    {
        "while true do end",
        "while true do pcall(function() while true do end end) end",
        "while true do xpcall(function() while true do end end, function() while true do end end) end",
        "coroutine.wrap(function() while true do end end)()",
        "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
    };
    for(const char *code : runaways)
    {
        SCOPED_TRACE(code);
        std::string result = eval(code);
        EXPECT_TRUE(has(result, "error: ")) << result;
        EXPECT_TRUE(has(result, STOPPED)) << result;
        // The next call runs, with a budget of its own.
        EXPECT_EQ(eval("local n = 0 for i = 1, 1000 do n = n + i end return n"), "500500");
    }
}

TEST_F(ScriptHost, ACallWithinItsBudgetRunsToItsEnd)
{
    // A few million instructions: far more than any frame's scripts run.
    EXPECT_EQ(eval("local n = 0 for i = 1, 3000000 do n = n + 1 end return n"), "3000000");
}
