// The client's command line: which option sets what, and where arguments
// that no option takes end up.
#include "clienttest.h"
#include "console.h"
#include "startup.h"
#include "video.h"
#include "shadersetup.h"

#include <cstring>

namespace
{
    // Options land partly in opts and partly in globals, so SetUp puts the globals compared here
    // back to known values before each test, and read() can then run several command lines within
    // one test.
    struct CommandLine : ::testing::Test
    {
        std::vector<std::string> words;
        std::vector<char *> argv;
        startupoptions opts;

        void SetUp() override
        {
            scr_w = scr_h = -1;
            useshaders = -1;
            shaderprecision = 0;
            restoredinits = false;
            // read() does not empty this list, so arguments from two reads in one test would pile
            // up.
            gameargs.setsize(0);
            clearconsole();
        }

        // The strings live in the fixture, not in the call, so a pointer into an argument that
        // opts may keep stays valid until the next read. "client" takes the program name's place
        // at index 0, and the pointers are gathered only after that insertion, which moves the
        // strings.
        void read(std::vector<std::string> args)
        {
            words = args;
            words.insert(words.begin(), "client");
            argv.clear();
            for(std::string &w : words) argv.push_back(&w[0]);
            opts = startupoptions();
            readcommandline((int)argv.size(), argv.data(), opts);
        }

        std::vector<std::string> games()
        {
            std::vector<std::string> out;
            loopv(gameargs) out.push_back(gameargs[i]);
            return out;
        }
    };
}

TEST_F(CommandLine, NoArgumentsLeavesTheDefaults)
{
    read({});
    EXPECT_STREQ(opts.loglevel, "WARNING");
    EXPECT_EQ(opts.servermode, 0);
    EXPECT_EQ(scr_w, -1);
    EXPECT_EQ(scr_h, -1);
    EXPECT_EQ(opts.initscript, nullptr);
    EXPECT_EQ(opts.mapname, nullptr);
    EXPECT_EQ(opts.startscript, nullptr);
    EXPECT_FALSE(restoredinits);
}

TEST_F(CommandLine, WindowSizeOptionsDependOnEachOther)
{
    struct sizecase { std::vector<std::string> args; int w, h; };
    const sizecase cases[] =
    {
        { { "-w1600" }, 1600, -1 },
        { { "-w1600", "-h900" }, 1600, 900 },
        { { "-h900", "-w1600" }, 1600, 900 },
        { { "-w100" }, 320, -1 },
        { { "-h20000" }, -1, 10000 },
        { { "-wabc" }, 320, -1 },
    };
    for(const sizecase &c : cases)
    {
        // Starting from 1234 shows that a lone option also resets the other dimension: "-w1600"
        // must leave the height at -1, not 1234.
        scr_w = scr_h = 1234;
        read(c.args);
        EXPECT_EQ(scr_w, c.w) << c.args[0];
        EXPECT_EQ(scr_h, c.h) << c.args[0];
    }
}

TEST_F(CommandLine, ShaderLevelSetsShadersAndPrecision)
{
    struct shadercase { const char *arg; int shaders, precision; };
    // Nothing is reset between these cases, so the order matters: "-f5" has to lower the precision
    // 2 left by "-f3" to 1, and "-f1" has to lower that to 0.
    const shadercase cases[] = { { "-f0", 0, 0 }, { "-f3", 1, 2 }, { "-f5", 1, 1 }, { "-f1", 1, 0 }, { "-f9", 1, 2 } };
    for(const shadercase &c : cases)
    {
        read({ c.arg });
        EXPECT_EQ(useshaders, c.shaders) << c.arg;
        EXPECT_EQ(shaderprecision, c.precision) << c.arg;
    }
}

TEST_F(CommandLine, UnknownArgumentsGoToTheGameAndAreReported)
{
    read({ "-X", "-1", "-e5", "-c16", "plain" });
    // "-c16" is missing because an option took it; the others keep their order.
    EXPECT_EQ(games(), (std::vector<std::string>{ "-X", "-1", "-e5", "plain" }));
    EXPECT_TRUE(clienttest::consolehas("unknown command-line option: -e5"));
    EXPECT_FALSE(clienttest::consolehas("-c16"));
}

TEST_F(CommandLine, InitScriptDefaultsToInitLua)
{
    read({ "-r" });
    EXPECT_STREQ(opts.initscript, "init.lua");
    EXPECT_TRUE(restoredinits);
    // restoredinits is still true from the read before, so only the script name is checked here.
    read({ "-rother.lua" });
    EXPECT_STREQ(opts.initscript, "other.lua");
}

TEST_F(CommandLine, ServerModesAndTheRefusedDedicatedMode)
{
    read({ "-d1" });
    EXPECT_EQ(opts.servermode, 1);
    EXPECT_FALSE(clienttest::consolehas("dedicated server"));

    // A dedicated server would leave the window stages without SDL.
    for(const char *arg : { "-d", "-d0", "-d2" })
    {
        // Without this, the message from the previous argument would satisfy the check.
        clearconsole();
        read({ arg });
        EXPECT_EQ(opts.servermode, 0) << arg;
        EXPECT_TRUE(clienttest::consolehas("a dedicated server runs as the server program")) << arg;
    }
}

TEST_F(CommandLine, MapNameFollowsTheDataFolder)
{
    read({ "-ldata/base/dust" });
    EXPECT_STREQ(opts.mapname, "base\\dust");
    read({ "-lbase/x/../dust" });
    // The "x/.." pair cancels out, giving the same name as above.
    EXPECT_STREQ(opts.mapname, "base\\dust");
}

TEST_F(CommandLine, DisplayOptionsAreTakenUnclamped)
{
    read({ "-z99", "-b-3", "-a64", "-v5", "-t7", "-s100" });
    EXPECT_EQ(depthbits, 99);
    EXPECT_EQ(colorbits, -3);
    EXPECT_EQ(fsaa, 64);
    EXPECT_EQ(vsync, 5);
    EXPECT_EQ(fullscreen, 7);
    EXPECT_EQ(stencilbits, 100);
    // SetUp does not touch these globals, so the test puts them back itself for those that follow
    // in the same process.
    depthbits = colorbits = stencilbits = fullscreen = 0;
    fsaa = vsync = -1;
}

TEST_F(CommandLine, AHomeDirectoryThatCannotBeUsedIsReported)
{
    testsupport::tempdir dir;
    // A plain file sits at this path, so it cannot serve as a directory.
    std::string file = dir.file("notadir");
    testsupport::writefile(file, "x");
    // The -q option changes homedir for the whole process; this copy is written back at the end.
    std::string saved = homedir;
    read({ "-q" + file });
    EXPECT_TRUE(clienttest::consolehas("cannot be used: settings will not be saved"));
    clearconsole();
    read({ "-q" + dir.file("fresh/home") });
    EXPECT_FALSE(clienttest::consolehas("cannot be used"));
    EXPECT_TRUE(testsupport::fileexists(dir.file("fresh/home")));
    copystring(homedir, saved.c_str());
}
