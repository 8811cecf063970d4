// The saved configuration: its exact text, reading it back in a fresh script
// state, texts that are not plain, and never losing the previous file.
#include "config_support.h"

// Saves variables and script variables with tools::writecfg into the fixture's home folder, then
// checks the file's text or runs it again with tools::execcfg. Tests that read back follow a fixed
// order: save, change the values, call freshstate(), then load, so that a value can only be right
// if the file supplied it. Loading logs errors and does not report them through its result, so the
// tests capture the output as well.
VARP(cfg_test_i, 0, 3, 10);
// The capital puts this name first in the sorted section, as upper case precedes lower case in
// byte order.
VARP(Cfg_test_upper, 0, 1, 1);
FVARP(cfg_test_f, 0, 0.5f, 1);
SVARP(cfg_test_s, "plain");
// Persistent but null: it gets no line in the file, not even an empty string.
SVARFN(cfg_test_null, nullptr, nullptr, VAR_PERSIST);
// Its name matches the filter used below, so it would show up in the expected text if it were
// saved.
VAR(cfg_test_notpersistent, 0, 1, 1);

TEST_F(ConfigTest, WrittenInTheSavedConfigurationFormat)
{
    // Two of these must be missing from the file: the one made temporary by its fourth argument,
    // and the one with new_entity_gui_field in its name.
    run("CAPI.newvar('cfg_alias_i', 0, 4) CAPI.newvar('cfg_alias_f', 1, 0.5) CAPI.newvar('cfg_alias_s', 2, 'x y')"
        "CAPI.newvar('cfg_alias_temp', 0, 1, true) CAPI.newvar('cfg_alias_new_entity_gui_field', 2, 'skip')");
    // A null name writes to config.lua.
    tools::writecfg(nullptr);
    std::string text = testsupport::readfile(home.file("config.lua"));
    // The engine's own persistent variables, such as ragdoll, are saved too, so the text is cut
    // down to the names of this test before comparing.
    EXPECT_EQ(testlines(text, { "fg_test_", "cfg_alias_" }),
        "-- automatically written on exit, DO NOT MODIFY\n"
        "-- delete this file to have data/cfg/defaults.lua overwrite these settings\n"
        "-- modify settings in game, or put settings in autoexec.lua to override anything\n"
        "\n"
        "-- engine variables\n"
        "Cfg_test_upper = 1\n"
        "cfg_test_f = 0.500000\n"
        "cfg_test_i = 3\n"
        "cfg_test_s = \"plain\"\n"
        "\n"
        "-- binds\n"
        "\n"
        "-- aliases\n"
        "engine.new_var(\"cfg_alias_f\", engine.VAR_F, 0.500000)\n"
        "engine.new_var(\"cfg_alias_i\", engine.VAR_I, 4)\n"
        "engine.new_var(\"cfg_alias_s\", engine.VAR_S, \"x y\")\n"
        "\n");
    EXPECT_TRUE(sortedsection(text, "-- engine variables\n"));
    EXPECT_NE(text.find("\nragdoll = 1\n"), std::string::npos);
    EXPECT_FALSE(testsupport::fileexists(home.file("config.lua.tmp")));
}

TEST_F(ConfigTest, ReadsBackTheSameValuesInAFreshState)
{
    cfg_test_i = 7;
    cfg_test_f = 0.25f;
    run("cfg_test_s = 'round trip' CAPI.newvar('cfg_back_i', 0, 42) CAPI.newvar('cfg_back_s', 2, 'kept')");
    tools::writecfg("saved.lua");

    // Values differ from the saved 7 and 0.25, so leftovers cannot pass for loaded ones.
    cfg_test_i = 1;
    cfg_test_f = 1;
    run("cfg_test_s = 'changed' CAPI.setvar('cfg_back_i', 0) CAPI.setvar('cfg_back_s', 'changed')");
    freshstate();
    EXPECT_TRUE(tools::execcfg("saved.lua"));
    EXPECT_EQ(cfg_test_i, 7);
    EXPECT_FLOAT_EQ(cfg_test_f, 0.25f);
    EXPECT_STREQ(cfg_test_s, "round trip");
    EXPECT_EQ(run("return CAPI.getvar('cfg_back_i'), CAPI.getvar('cfg_back_s')"),
        (std::vector<std::string> { "42", "kept" }));
}

TEST_F(ConfigTest, TextsThatAreNotPlainReadBackUnchanged)
{
    // The literal is split because a C++ hex escape takes in every hex digit that follows, and the
    // 9 would become part of it.
    const char *tricky = "say \"hi\" \\ path\tTab\nline\r ]] end \x01" "9 ]=] [[x";
    var::get("cfg_test_s")->set(tricky, false);
    run("CAPI.newvar('cfg_tricky_alias', 2, 'a\"b\\\\c]]d')");
    tools::writecfg("tricky.lua");
    std::string text = testsupport::readfile(home.file("tricky.lua"));
    // The control character is written with three digits, \001, since a Lua decimal escape reads
    // up to three: \1 followed by 9 would come back as character 19.
    EXPECT_NE(text.find("\ncfg_test_s = \"say \\\"hi\\\" \\\\ path\\tTab\\nline\\r ]] end \\0019 ]=] [[x\"\n"), std::string::npos) << text;

    var::get("cfg_test_s")->set("other", false);
    run("CAPI.setvar('cfg_tricky_alias', 'other')");
    freshstate();
    std::string log = withoutprogress(capturestdout([] { EXPECT_TRUE(tools::execcfg("tricky.lua")); }));
    EXPECT_EQ(log, "");
    EXPECT_STREQ(cfg_test_s, tricky);
    EXPECT_EQ(eval("return CAPI.getvar('cfg_tricky_alias')"), "a\"b\\c]]d");
}

TEST_F(ConfigTest, AScriptVariableNameIsWrittenAsAString)
{
    // Written without escaping, the quote in this name would end the string and the rest would run
    // as code, ending the process on loading.
    run("CAPI.newvar('cfg_odd\") os.exit() --', 0, 1)");
    tools::writecfg("odd.lua");
    std::string text = testsupport::readfile(home.file("odd.lua"));
    EXPECT_NE(text.find("engine.new_var(\"cfg_odd\\\") os.exit() --\", engine.VAR_I, 1)\n"), std::string::npos) << text;
    freshstate();
    std::string log = withoutprogress(capturestdout([] { tools::execcfg("odd.lua"); }));
    EXPECT_EQ(log, "");
}

TEST_F(ConfigTest, AFailedWriteKeepsThePreviousFile)
{
    testsupport::writefile(home.file("config.lua"), "previous = 1\n");
    // A folder in the place of the temporary file makes opening it fail. The text goes there first
    // and replaces config.lua only when complete, so the old file survives.
    ASSERT_EQ(mkdir(home.file("config.lua.tmp").c_str(), 0700), 0);
    tools::writecfg("config.lua");
    EXPECT_EQ(testsupport::readfile(home.file("config.lua")), "previous = 1\n");
}

TEST_F(ConfigTest, WritingCreatesMissingFolders)
{
    tools::writecfg("sub/dir/config.lua");
    EXPECT_TRUE(testsupport::fileexists(home.file("sub/dir/config.lua")));
    EXPECT_FALSE(testsupport::fileexists(home.file("sub/dir/config.lua.tmp")));
}

TEST_F(ConfigTest, ExeccfgReportsOnlyWhetherTheFileWasThere)
{
    testsupport::writefile(home.file("empty.lua"), "");
    testsupport::writefile(home.file("broken.lua"), "cfg_test_i = 9\nthis is broken\n");
    testsupport::writefile(home.file("results.lua"), "cfg_test_i = 4 return 1, 2, 3\n");
    EXPECT_FALSE(tools::execcfg("missing.lua"));
    // An empty file counts as not there.
    EXPECT_FALSE(tools::execcfg("empty.lua"));

    std::string log = capturestdout([] { EXPECT_TRUE(tools::execcfg("broken.lua")); });
    EXPECT_NE(log.find("[[ERROR]] - "), std::string::npos) << log;
    // Lua compiles the whole chunk before running it, so the error in the second line also stops
    // the valid first one.
    EXPECT_NE(cfg_test_i, 9) << "a chunk that does not compile runs nothing";

    EXPECT_TRUE(tools::execcfg("results.lua"));
    EXPECT_EQ(cfg_test_i, 4);
    // The three returned values must not stay on the stack.
    EXPECT_EQ(lua::engine.gettop(), 0);
}

TEST_F(ConfigTest, StartUpRunsTheDefaultsOnlyWithoutASavedConfiguration)
{
    capturestdout([] { tools::execsavedcfg(); });
    ASSERT_TRUE(testsupport::fileexists(home.file("restore.lua")));
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(testsupport::readfile(home.file("restore.lua")).rfind("-- automatically written on exit", 0), 0u);

    testsupport::writefile(home.file("config.lua"), "cfg_test_i = 6\n");
    // Removed so that its return would show that the defaults had run again.
    unlink(home.file("restore.lua").c_str());
    capturestdout([] { tools::execsavedcfg(); });
    EXPECT_EQ(cfg_test_i, 6);
    EXPECT_FALSE(testsupport::fileexists(home.file("restore.lua")));
}
