/*
 * Gives each test a newly created script state under fixed logger and variable settings, puts the
 * earlier settings back afterwards, and hands the Lua helpers on to scriptrun.
 */
#include "scripthost.h"
#include "scriptrun.h"

void ScriptHost::SetUp()
{
    logger::current_level = logger::WARNING;
    var::persistvars = true;
    var::overridevars = false;
    // Destroying first keeps globals and references of the previous test out of this one.
    lua::engine.destroy();
    capturestdout([] { lua::engine.create(); });
    ASSERT_TRUE(lua::engine.hashandle());
    lua::engine.pop(0);
}

void ScriptHost::TearDown()
{
    lua::engine.pop(0);
    // The saved values were read when the fixture was constructed, before SetUp changed them.
    logger::current_level = savedlevel;
    var::persistvars = savedpersist;
    var::overridevars = savedoverride;
}

std::vector<std::string> ScriptHost::run(const std::string &code) { return scriptrun::results(code); }
std::string ScriptHost::eval(const std::string &code) { return scriptrun::eval(code); }
std::string ScriptHost::output(const std::string &code) { return scriptrun::output(code); }
