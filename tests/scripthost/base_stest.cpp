// The base family of CAPI through script calls: bit operations, engine
// variables by name and as globals, logging, clocks and files.
#include "scripthost.h"

#include <enet/enet.h>

// Runs short Lua chunks on the ScriptHost fixture and compares their results, or the output they
// print, with exact text. The engine variables declared here have known ranges and defaults, so a
// test can change them from a script and read them back natively, or the other way round. They are
// globals of the program and outlive a test, which is why tests set base_test_int first or put it
// back to 5 afterwards.
VAR(base_test_int, 0, 5, 10);
// A minimum of 10 above a maximum of 0 makes this variable read-only; the 5 between them is its
// value, which refused writes must leave alone.
VAR(base_test_readonly, 10, 5, 0);
FVAR(base_test_float, 0, 0.5f, 1);
SVAR(base_test_string, "text");

namespace
{
    struct Case { const char *code, *result; };

    // Rows run in order on one host, so a row sees the variables and globals left by the rows
    // before it. Only the first result of a chunk is compared, as text. A failing row prints its
    // code and the rest still run.
    void expectcases(ScriptHost &host, const std::vector<Case> &cases)
    {
        for(const Case &c : cases) EXPECT_EQ(host.eval(c.code), c.result) << c.code;
    }
}

TEST_F(ScriptHost, BitOperations)
{
    // Shift counts wrap at 32, so 33 shifts by 1 and gives 2. Results are signed 32-bit integers:
    // -1 shifted left by 31 is -2147483648. Missing or nil arguments count as 0, hence band(7,
    // nil) is 0 and bnot() is -1, while band(7, 3, 2) folds from the left: 7 and 3 give 3, then 3
    // and 2 give 2.
    expectcases(*this, {
        { "return CAPI.lsh(1, 33)", "2" },
        { "return CAPI.lsh(5)", "5" },
        { "return CAPI.lsh(-1, 31)", "-2147483648" },
        { "return CAPI.lsh('3', '2')", "12" },
        { "return CAPI.rsh(-8, 1)", "-4" },
        { "return CAPI.rsh(-1, 40)", "-1" },
        { "return CAPI.rsh(256)", "256" },
        { "return CAPI.bnot()", "-1" },
        { "return CAPI.bnot(0xff)", "-256" },
        { "return CAPI.band()", "0" },
        { "return CAPI.bor()", "0" },
        { "return CAPI.band(7, nil)", "0" },
        { "return CAPI.band(7, 3, 2)", "2" },
        { "return CAPI.bor(1, 2, 4, nil)", "7" },
        { "return CAPI.bor(-2147483648, 1)", "-2147483647" },
        { "return select(2, pcall(CAPI.band, 1, {}))", "bad argument #2 to band (integer expected, got table)" },
    });
}

TEST_F(ScriptHost, VariablesByName)
{
    base_test_int = 5;
    // Values are converted to the type of the variable, so '8' sets an integer and 12 becomes the
    // string "12". Setting an unknown name does not create it.
    expectcases(*this, {
        { "return CAPI.getvar('base_test_int')", "5" },
        { "return CAPI.getvar('base_test_float')", "0.5" },
        { "return CAPI.getvar('base_test_string')", "text" },
        { "return CAPI.getvar('no_such_variable')", "nil" },
        { "return CAPI.varexists('base_test_int')", "true" },
        { "return CAPI.varexists('no_such_variable')", "false" },
        { "return CAPI.varexists()", "false" },
        { "CAPI.setvar('base_test_int', '8') return base_test_int", "8" },
        { "CAPI.setvar('base_test_float', 0.25) return CAPI.getvar('base_test_float')", "0.25" },
        { "CAPI.setvar('base_test_string', 12) return CAPI.getvar('base_test_string')", "12" },
        { "CAPI.setvar('no_such_variable', 1) return CAPI.varexists('no_such_variable')", "false" },
    });
}

TEST_F(ScriptHost, SetvarRefusesReadOnlyAndClampsToTheRange)
{
    std::string log = output("CAPI.setvar('base_test_readonly', 7)");
    EXPECT_EQ(log, "[[ERROR]] - Variable base_test_readonly is read-only.\n");
    EXPECT_EQ(base_test_readonly, 5);

    // A value out of range is not dropped like a write to a read-only variable: the error is
    // logged and the nearest limit stored, so 300 becomes 10.
    log = output("CAPI.setvar('base_test_int', 300)");
    EXPECT_EQ(log, "[[ERROR]] - Variable base_test_int only accepts values of range 0 to 10.\n");
    EXPECT_EQ(base_test_int, 10);

    // Creating an existing engine variable keeps its rules too.
    EXPECT_EQ(output("CAPI.newvar('base_test_int', 0, 300)"), "[[ERROR]] - Variable base_test_int only accepts values of range 0 to 10.\n");
    EXPECT_EQ(base_test_int, 10);
    EXPECT_EQ(output("CAPI.newvar('base_test_readonly', 0, 7)"), "[[ERROR]] - Variable base_test_readonly is read-only.\n");
    EXPECT_EQ(base_test_readonly, 5);
    base_test_int = 5;
}

TEST_F(ScriptHost, NewvarCreatesScriptVariables)
{
    // The second argument is the type: 0 integer, 1 float, 2 string, with nil taken as integer and
    // 7 creating nothing. A variable keeps its first type, so base_new_s stays a string when it is
    // created again as an integer with value 5.
    expectcases(*this, {
        { "CAPI.newvar('base_new_s', 2, 'abc') CAPI.newvar('base_new_s', 0, 5) return CAPI.getvar('base_new_s')", "5" },
        { "return type(CAPI.getvar('base_new_s'))", "string" },
        { "CAPI.newvar('base_new_7', 7, 1) return CAPI.varexists('base_new_7')", "false" },
        { "CAPI.newvar('base_new_i', nil, '12') return CAPI.getvar('base_new_i')", "12" },
        { "return type(CAPI.getvar('base_new_i'))", "number" },
        { "CAPI.newvar('base_new_f', 1, 1.5) return CAPI.getvar('base_new_f')", "1.5" },
        // Script variables have no range.
        { "CAPI.setvar('base_new_i', -99999) return CAPI.getvar('base_new_i')", "-99999" },
    });

    // A script variable becomes persistent only if persistvars is on while it is created and the
    // fourth argument is not true. The flag must be off again before base_new_later is created.
    var::persistvars = true;
    run("CAPI.newvar('base_new_kept', 0, 1) CAPI.newvar('base_new_temp', 0, 1, true)");
    var::persistvars = false;
    run("CAPI.newvar('base_new_later', 0, 1)");
    // Fatal on failure, since the checks below dereference these pointers.
    ASSERT_TRUE(var::get("base_new_kept") && var::get("base_new_temp") && var::get("base_new_later"));
    EXPECT_EQ(var::get("base_new_kept")->flags, VAR_ALIAS | VAR_PERSIST);
    EXPECT_EQ(var::get("base_new_temp")->flags, VAR_ALIAS);
    EXPECT_EQ(var::get("base_new_later")->flags, VAR_ALIAS);
}

TEST_F(ScriptHost, ResetvarUndoesOverrides)
{
    base_test_int = 1;
    var::overridevars = true;
    run("CAPI.setvar('base_test_int', 3) CAPI.setvar('base_test_int', 4)");
    var::overridevars = false;
    EXPECT_EQ(base_test_int, 4);
    // The reset returns to the value replaced by the last override: the variable went from 1 to 3
    // to 4, so it ends at 3, not 1. The unknown and the missing name must not disturb that.
    run("CAPI.resetvar('base_test_int') CAPI.resetvar('no_such_variable') CAPI.resetvar()");
    EXPECT_EQ(base_test_int, 3);
    base_test_int = 5;
}

TEST_F(ScriptHost, GlobalsThatNameVariablesAreTheVariables)
{
    // The raw lookup must find nothing: Lua consults its __index and __newindex handlers only for
    // absent keys, so a real entry in _G would hide the engine variable. A boolean is stored as a
    // number, true as 1.
    expectcases(*this, {
        { "base_test_int = 7 return base_test_int", "7" },
        { "base_test_int = true return CAPI.getvar('base_test_int')", "1" },
        { "base_test_string = 'a b' return base_test_string", "a b" },
        { "return rawget(_G, 'base_test_int')", "nil" },
        // An ordinary global stays ordinary.
        { "plain_global = 3 return plain_global, CAPI.varexists('plain_global')", "3" },
        { "return rawget(_G, 'plain_global')", "3" },
        { "return undefined_global", "nil" },
    });
    std::string refused = eval("local ok, msg = pcall(function() base_test_int = {} end) return msg");
    EXPECT_NE(refused.find("bad argument #2 to setvar (integer expected, got table)"), std::string::npos) << refused;
    // Still the 1 stored from true above, as the refused table changed nothing.
    EXPECT_EQ(base_test_int, 1);
    base_test_int = 5;
}

TEST_F(ScriptHost, LogAndEcho)
{
    // INFO lies below the current level and is dropped, as is the unknown level -1. A missing
    // message is logged as empty text.
    EXPECT_EQ(output("CAPI.log(CAPI.WARNING, 'careful') CAPI.log(CAPI.INFO, 'quiet')"), "[[WARNING]] - careful\n");
    EXPECT_EQ(output("CAPI.log(-1, 'never') CAPI.log(CAPI.ERROR)"), "[[ERROR]] - \n");
    EXPECT_EQ(output("CAPI.echo('hello')"), "\f1hello\r\n");
    // The expected text is the prefix "\f1" followed by the digit 5, not a code 15.
    EXPECT_EQ(output("CAPI.echo(5)"), "\f15\r\n");
}

TEST_F(ScriptHost, ClocksAndConstants)
{
    int savedlast = lastmillis, savedtotal = totalmillis;
    lastmillis = 5;
    totalmillis = 9;
    // Only an argument of true selects totalmillis; false or none gives lastmillis.
    EXPECT_EQ(run("return CAPI.getmillis(true), CAPI.getmillis(), CAPI.getmillis(false)"),
        (std::vector<std::string> { "9", "5", "5" }));
    lastmillis = savedlast;
    totalmillis = savedtotal;
    EXPECT_EQ(eval("return CAPI.getserverlogfile()"), "out_server.log");
    // The server's script clock is the network library's.
    enet_time_set(1000);
    // The clock keeps running after it is set to 1000, so the test accepts a range, not one exact
    // value.
    int now = atoi(eval("return CAPI.currtime()").c_str());
    EXPECT_GE(now, 1000);
    EXPECT_LT(now, 60000);
}

TEST_F(ScriptHost, ReadfileReadsTheDataTree)
{
    EXPECT_EQ(eval("return CAPI.readfile('cfg/config.lua')"), testsupport::readfile("data/cfg/config.lua"));
    std::string log;
    EXPECT_EQ(run("return CAPI.readfile('cfg/no_such_file.lua')"), (std::vector<std::string> { "nil" }));
    log = output("CAPI.readfile('cfg/no_such_file.lua')");
    EXPECT_NE(log.find("Could not load file cfg/no_such_file.lua"), std::string::npos) << log;
    EXPECT_EQ(output("return CAPI.readfile('../secret')"), "");
    EXPECT_EQ(eval("return CAPI.readfile()"), "nil");
}

TEST_F(ScriptHost, ReadfileWithoutAMapSaysSo)
{
    // No map is loaded: "./" names have no map folder and fall back to data/.
    EXPECT_EQ(eval("return CAPI.readfile('./cfg/config.lua')"), testsupport::readfile("data/cfg/config.lua"));
    std::string log = output("CAPI.readfile('./no_such_file.lua')");
    EXPECT_NE(log.find("Could not load file ./no_such_file.lua (no map loaded, data\\./no_such_file.lua)"), std::string::npos)
        << log;
    // Having no map folder must be reported as such and not as an overlong path.
    EXPECT_EQ(log.find("path too long"), std::string::npos) << log;
}

TEST_F(ScriptHost, ServerRegistersClientOnlyFunctionsAsStubs)
{
    // Stubs report their name at INFO level, which is normally silent, so the level is raised for
    // this call and lowered again before other output is compared.
    logger::current_level = logger::INFO;
    std::string log = output("CAPI.bind({}, {}, {}) CAPI.keymap({}) CAPI.getbind() CAPI.searchbinds() CAPI.onrelease(print)");
    logger::current_level = logger::WARNING;
    for(const char *name : { "bind", "keymap", "getbind", "searchbinds", "onrelease" })
        EXPECT_NE(log.find(std::string("Registering Lua function: ") + name + "\r\n"), std::string::npos) << name;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // A stub returns no values at all, not even nil.
    EXPECT_EQ(eval("return select('#', CAPI.getbind('A', 0))"), "0");
    EXPECT_EQ(var::get("scoreboard"), nullptr);
    ASSERT_TRUE(var::get("ragdoll") && var::get("blood"));
    EXPECT_EQ(var::get("ragdoll")->flags, VAR_PERSIST);
}

TEST_F(ScriptHost, BaseFamilyComesFirstInRegistrationOrder)
{
    const char *order[] = { "log", "echo", "currtime", "getmillis", "keymap", "writecfg", "readfile", "addzip",
        "removezip", "getserverlogfile", "lsh", "rsh", "bor", "band", "bnot", "resetvar", "newvar", "setvar",
        "getvar", "varexists", "bind", "getbind", "searchbinds", "onrelease" };
    ASSERT_STREQ(lua::CAPI[0].n, "log");
    int last = -1;
    for(const char *name : order)
    {
        int at = -1;
        // The table is searched up to its first entry without a name. Other functions may stand
        // between the listed ones, as only rising positions are checked. A name not found leaves
        // -1, which is never greater than last and so fails.
        for(int i = 0; i < lua::CAPI.length() && lua::CAPI[i].n; i++) if(!strcmp(lua::CAPI[i].n, name)) { at = i; break; }
        EXPECT_GT(at, last) << name;
        last = at;
    }
}
