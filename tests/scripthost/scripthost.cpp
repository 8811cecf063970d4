#include "scripthost.h"

void ScriptHost::SetUp()
{
    logger::current_level = logger::WARNING;
    var::persistvars = true;
    var::overridevars = false;
    lua::engine.destroy();
    capturestdout([] { lua::engine.create(); });
    ASSERT_TRUE(lua::engine.hashandle());
    lua::engine.pop(0);
}

void ScriptHost::TearDown()
{
    lua::engine.pop(0);
    logger::current_level = savedlevel;
    var::persistvars = savedpersist;
    var::overridevars = savedoverride;
}

std::vector<std::string> ScriptHost::run(const std::string &code)
{
    lua::lua_Engine &e = lua::engine;
    e.pop(0);
    if(!e.exec(code.c_str(), false))
    {
        std::string msg = e.geterror_last() ? e.geterror_last() : "";
        e.pop(0);
        return { "error: " + msg };
    }
    std::vector<std::string> results;
    int n = e.gettop();
    for(int i = 1; i <= n; i++)
    {
        e.getg("tostring").push_index(i).call(1, 1);
        results.push_back(e.get<const char *>(-1));
        e.pop(1);
    }
    e.pop(0);
    return results;
}

std::string ScriptHost::eval(const std::string &code)
{
    std::vector<std::string> r = run(code);
    return r.empty() ? "" : r[0];
}

std::string ScriptHost::output(const std::string &code)
{
    return capturestdout([&] { run(code); });
}
