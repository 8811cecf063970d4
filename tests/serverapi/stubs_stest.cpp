// The functions the server registers only so that shared scripts find
// them: each logs its own name once, reads none of its arguments and gives
// back nothing, whatever it is handed.
#include "serverapi.h"

namespace
{
    std::string hostilecall(const std::string &name)
    {
        return "local function results(ok, ...) return tostring(ok) .. ' ' .. select('#', ...) end\n"
               "return results(pcall(CAPI['" + name + "'], nil, {}, 1e300, 0/0, string.rep('x', 100000), "
               "'%s%n%x', -2^31, 1/0))";
    }
}

TEST_F(serverscript, EachStubLogsItsNameOnceAndReturnsNothingWhateverItIsGiven)
{
    std::vector<std::string> stubs = serverapi::stubs();
    EXPECT_EQ(stubs.size(), 141u);
    logger::current_level = logger::INFO;
    for(const std::string &name : stubs)
    {
        SCOPED_TRACE(name);
        std::string log, result = scriptrun::eval(hostilecall(name), log);
        EXPECT_EQ(result, "true 0") << "no error and no results";
        // Only the stub's own line (and those of the calls around it).
        std::string line = "[[INFO]] - Registering Lua function: " + name + "\r\n";
        size_t at = log.find(line);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged twice";
        std::string rest = log;
        if(at != std::string::npos) rest.erase(at, line.size());
        EXPECT_EQ(rest.find("[[INFO]] - Registering Lua"), std::string::npos) << rest;
        EXPECT_EQ(rest.find("[[ERROR]]"), std::string::npos) << rest;
        EXPECT_EQ(rest.find("[[WARNING]]"), std::string::npos) << rest;
    }
}

// The client's connection queries run on the server against its lack of a
// client host: never connected, no address.
TEST_F(serverscript, ConnectionQueriesFindNoClientHost)
{
    struct { const char *call, *result; } cases[] =
    {
        { "CAPI.isconnected(0)", "0" }, { "CAPI.isconnected(1)", "0" }, { "CAPI.connectedip()", "" },
        { "CAPI.connectedport()", "-1" },
    };
    std::string log;
    for(auto &c : cases) EXPECT_EQ(scriptrun::eval(std::string("return ") + c.call, log), c.result) << c.call;
}
