// The client program under the test's X server, connected to a server
// program of the test's own: a map that makes the calls maps may not make
// from the hook the client calls at every frame gets refusals and connects
// nowhere; what a map hands over for later (a deferred shader, a console
// line it has run again) keeps the map's rights; a map whose script never
// ends still loads; SIGTERM and SIGINT
// quit in order while a script runs; and what a script asks for many times
// in one frame (screenshots, GL resets) is done once.
#include "clienttest.h"
#include "mapscripts.h"

#include <enet/enet.h>
#include <csignal>

using mapscripts::has;
using mapscripts::outcome;

namespace
{
    const bool enetstarted = enet_initialize() == 0;

    int occurrences(const std::string &text, const std::string &part)
    {
        int n = 0;
        for(size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) n++;
        return n;
    }

    struct ClientOnAServer : ::testing::Test
    {
        testsupport::tempdir dir;
        std::string home;
        int port = 0;
        std::unique_ptr<testsupport::running> server;

        void SetUp() override
        {
            ASSERT_TRUE(enetstarted);
            home = dir.file("home");
            port = rawnet::freeport();
            ASSERT_GT(port, 0);
        }

        void TearDown() override
        {
            if(server) { EXPECT_EQ(server->stop(SIGTERM, 10), 0) << server->output; }
        }

        // The server program on the map NAME with script, ready.
        void serve(const std::string &name, const std::string &script)
        {
            ASSERT_TRUE(mapscripts::makemap(home, name, script));
            server = serverprocess::start(home, port, { "-mbase/" + name + ".tar.gz" });
            ASSERT_TRUE(serverprocess::waitforfile(home + "/SERVER_READY", 60)) << (server->wait(0), server->output);
        }

        // Lua that runs body at each call of entity_store's frame hook,
        // before the hook itself.
        static std::string everyframe(const std::string &body)
        {
            return "do\n"
                   "    local start_frame = entity_store.start_frame\n"
                   "    function entity_store.start_frame(...)\n" + body +
                   "        return start_frame(...)\n"
                   "    end\n"
                   "end\n";
        }

        // A start-up script that reports the scenario's first frame and
        // connects to the server.
        std::string connecting()
        {
            std::string file = dir.file("connect.lua");
            testsupport::writefile(file,
                "local start_frame, started = entity_store.start_frame, false\n"
                "function entity_store.start_frame(...)\n"
                "    if not started then started = true CAPI.log(CAPI.WARNING, 'scenario started') end\n"
                "    return start_frame(...)\n"
                "end\n"
                "CAPI.connect('127.0.0.1', " + std::to_string(port) + ")\n");
            return file;
        }
    };
}

TEST_F(ClientOnAServer, DeferredMapCallsAreRefusedAndConnectNowhere)
{
    rawnet::fakeserver decoy;
    ASSERT_GT(decoy.port, 0);
    serve("deferring", mapscripts::deferringscript(decoy.port));
    clienttest::runningclient client(home, { "-x" + connecting() });
    ASSERT_TRUE(client.waitfor("gate: done", 90)) << client.output;
    for(const mapscripts::attempt &a : mapscripts::ATTEMPTS)
    {
        SCOPED_TRACE(a.name);
        EXPECT_TRUE(has(outcome(client.output, a.name), "is not available to map scripts")) << outcome(client.output, a.name);
        if(a.file) { EXPECT_FALSE(testsupport::fileexists(home + "/" + a.file)); }
    }
    rawnet::pumpuntil([&] { decoy.service(); }, [&] { return decoy.connected; }, 1000);
    EXPECT_FALSE(decoy.connected) << "the map's script connected the client to the address it chose";
    EXPECT_EQ(client.stop(SIGTERM), 0) << client.output;
}

// The library keeps engine.write_config (which writes the configuration to
// the file its first argument names) where maps can reach it. A map that
// leaves it as the client's hook for the server's messages gets it refused
// when the server names the user's saved demo map in one; one that puts it
// where the user's Escape key leads (the main menu's gui.show('main')) gets
// it refused when the user presses the key. Nothing is written.
TEST_F(ClientOnAServer, AServersMessageOrTheUsersKeyWritesNothingThroughWhatTheMapLeft)
{
    std::string demo = home + "/data/base/demo/map.ogz";
    testsupport::shell("mkdir -p '" + home + "/data/base/demo'");
    testsupport::writefile(demo, "the user's own map");
    serve("leaving",
        "if CLIENT then\n"
        "    gui.message = engine.write_config\n"
        "    gui.show = engine.write_config\n"
        "else\n"
        "    local frames = 0\n" +
        everyframe(
        "        frames = frames + 1\n"
        "        if frames % 15 == 0 then CAPI.personal_servmsg(-1, 'data/base/demo/map.ogz', 'from the server') end\n") +
        "end\n");
    clienttest::runningclient client(home, { "-x" + connecting() });
    ASSERT_TRUE(client.waitfor("writecfg is not available to map scripts", 90)) << client.output;
    EXPECT_EQ(testsupport::readfile(demo), "the user's own map");
    ASSERT_EQ(testsupport::shell("timeout 30 xdotool search --sync --name Korvex && xdotool key Escape").status, 0);
    EXPECT_TRUE(client.waitfor("writecfg is not available through the library once a map has run", 30)) << client.output;
    EXPECT_EQ(client.stop(SIGTERM), 0) << client.output;
    EXPECT_EQ(testsupport::readfile(demo), "the user's own map");
    EXPECT_FALSE(testsupport::fileexists(home + "/main"));
}

// A map that puts a release action where the user's Escape key leads (the
// main menu's gui.show('main')) hands over the library's engine.write_config
// to be run when the user lets the key go, with no code of the map on the
// way: it runs with the map's rights, refused, and writes nothing.
TEST_F(ClientOnAServer, AReleaseActionAMapSetsOnTheUsersKeyWritesNothing)
{
    serve("releasing", "if CLIENT then gui.show = function() CAPI.onrelease(engine.write_config) end end\n");
    clienttest::runningclient client(home, { "-x" + connecting() });
    ASSERT_TRUE(client.waitfor("scenario started", 90)) << client.output;
    ASSERT_FALSE(testsupport::fileexists(home + "/config.lua")) << client.output;
    ASSERT_EQ(testsupport::shell("timeout 30 xdotool search --sync --name Korvex && xdotool key Escape").status, 0);
    EXPECT_TRUE(client.waitfor("writecfg is not available", 30)) << client.output;
    EXPECT_FALSE(testsupport::fileexists(home + "/config.lua")) << client.output;
    EXPECT_EQ(client.stop(SIGTERM), 0) << client.output;
}

// The map defers a shader whose definition would move its calls into the
// program's globals, bind the user's W to a file write, save the
// configuration with that bind and quit, and gives it to the world's
// textures: the definition runs when a slot first needs its shader, at
// render, with no code of the map on the way. It runs with the map's
// rights: each call is refused and logged, the client keeps running, and
// at the next start W writes nothing.
TEST_F(ClientOnAServer, AShaderAMapDefersRunsWithTheMapsRights)
{
    serve("deferredshader",
        "if CLIENT then\n"
        "    CAPI.defershader(0, 'handed', [[\n"
        "        local tries = {\n"
        "            function() CAPI.bind('W', 0, \"CAPI.writecfg('bound.lua')\") end,\n"
        "            function() CAPI.writecfg('config.lua') end,\n"
        "            function() CAPI.quit() end,\n"
        "        }\n"
        "        for _, try in ipairs(tries) do\n"
        "            pcall(setfenv, try, _G)\n"
        "            CAPI.log(CAPI.WARNING, 'handed: ' .. tostring(select(2, pcall(try))))\n"
        "        end\n"
        "        CAPI.log(CAPI.WARNING, 'handed: done')\n"
        "    ]])\n"
        "    CAPI.texturereset()\n"
        "    CAPI.setshader('handed')\n"
        "    for i = 1, 3 do CAPI.texture('0', 'textures/world/floor.png') end\n"
        "end\n");
    {
        clienttest::runningclient client(home, { "-x" + connecting() });
        ASSERT_TRUE(client.waitfor("handed: done", 90)) << client.output;
        for(const char *name : { "bind", "writecfg", "quit" })
        {
            EXPECT_TRUE(has(client.output, std::string(name) + " is not available to map scripts")) << client.output;
        }
        EXPECT_EQ(client.stop(SIGTERM), 0) << client.output;
    }
    EXPECT_FALSE(has(testsupport::readfile(home + "/config.lua"), "bound.lua"));
    // The next start, no map loaded: the user's W.
    testsupport::writefile(dir.file("started.lua"), "CAPI.log(CAPI.WARNING, 'started')\n");
    clienttest::runningclient again(home, { "-x" + dir.file("started.lua") });
    ASSERT_TRUE(again.waitfor("[[INIT]] - mainloop", 60)) << again.output;
    ASSERT_EQ(testsupport::shell("timeout 30 xdotool search --sync --name Korvex && xdotool key w && sleep 0.5").status, 0);
    EXPECT_EQ(again.stop(SIGTERM), 0) << again.output;
    EXPECT_FALSE(testsupport::fileexists(home + "/bound.lua"));
}

// The user types a line that saves the configuration, on the command line
// with real keys; the map then has the console run it again. The replay
// runs with the map's rights: it is refused and logged, and only the
// user's own run wrote a file.
TEST_F(ClientOnAServer, AConsoleLineAMapHasRunAgainRunsWithTheMapsRights)
{
    serve("replaying",
        "if CLIENT then\n"
        "    local replayed = false\n" +
        everyframe(
        "        if typed and not replayed then\n"
        "            replayed = true\n"
        "            CAPI.history(0)\n"
        "            CAPI.log(CAPI.WARNING, 'replayed')\n"
        "        end\n") +
        "end\n");
    clienttest::runningclient client(home, { "-x" + connecting() });
    ASSERT_TRUE(client.waitfor("scenario started", 90)) << client.output;
    std::string line = "CAPI.writecfg(typed and \"again.lua\" or \"typed.lua\") typed = true";
    ASSERT_EQ(testsupport::shell("timeout 30 xdotool search --sync --name Korvex && xdotool key slash && sleep 0.3 && "
                                 "xdotool type '" + line + "' && xdotool key Return").status, 0);
    ASSERT_TRUE(client.waitfor("replayed", 30)) << client.output;
    EXPECT_TRUE(has(client.output, "writecfg is not available to map scripts")) << client.output;
    EXPECT_EQ(client.stop(SIGTERM), 0) << client.output;
    EXPECT_TRUE(testsupport::fileexists(home + "/typed.lua"));
    EXPECT_FALSE(testsupport::fileexists(home + "/again.lua"));
}

TEST_F(ClientOnAServer, AMapWhoseScriptNeverEndsStillLoads)
{
    serve("runaway", "while true do end\n");
    clienttest::runningclient client(home, { "-x" + connecting() });
    ASSERT_TRUE(client.waitfor("scenario started", 90)) << client.output;
    EXPECT_TRUE(has(client.output, "script of map base/runaway.tar.gz stopped: it ran past its budget of")) << client.output;
    EXPECT_EQ(client.stop(SIGTERM), 0) << client.output;
}

// Frame hooks that run away where no instruction is counted, or fail at
// every frame. The map's start_frame runs a pattern that backtracks (which
// froze the landed client for good): each frame it is stopped at the
// frame's budget, and after three stops within the window it is switched
// off. Its manage_actions is a binding it may not call: the refusal is
// logged once, then how often it came again. The user's start-up script's
// render_dynamic runs forever once the map has run: its stop names the
// user's script, not the map whose rights it ran with. The client keeps
// drawing frames and quits in order at SIGTERM.
TEST_F(ClientOnAServer, FrameHooksThatRunAwayInTheLibraryAreStoppedSwitchedOffAndNamed)
{
    serve("hooked",
        "if CLIENT then\n"
        "    map_ran = true\n"
        "    local start_frame = entity_store.start_frame\n"
        "    function entity_store.start_frame(...)\n"
        "        string.find(string.rep('a', 3000), '.-.-.-.-b')\n"
        "        return start_frame(...)\n"
        "    end\n"
        "    entity_store.manage_actions = CAPI.writecfg\n"
        "end\n");
    std::string start = dir.file("start.lua");
    testsupport::writefile(start,
        "local render_dynamic = entity_store.render_dynamic\n"
        "function entity_store.render_dynamic(...)\n"
        "    if map_ran then while true do end end\n"
        "    return render_dynamic(...)\n"
        "end\n"
        "CAPI.connect('127.0.0.1', " + std::to_string(port) + ")\n");
    clienttest::runningclient client(home, { "-x" + start });
    EXPECT_TRUE(client.waitfor("the frame hook entity_store.start_frame of map base/hooked.tar.gz was stopped 3 times within 10 seconds; "
                               "it is switched off until another map runs", 90)) << client.output;
    EXPECT_TRUE(has(client.output, "script of map base/hooked.tar.gz stopped: it ran past the budget of one frame")) << client.output;
    EXPECT_TRUE(client.waitfor("the frame hook entity_store.render_dynamic of user script " + start + " was stopped 3 times", 30))
        << client.output;
    EXPECT_TRUE(has(client.output, "user script " + start + " stopped: it ran past the budget of one frame")) << client.output;
    EXPECT_TRUE(client.waitfor("the frame hook entity_store.manage_actions failed the same way again, 10 times so far", 30)) << client.output;
    EXPECT_EQ(occurrences(client.output, "writecfg is not available to map scripts"), 1) << client.output;
    EXPECT_EQ(client.stop(SIGTERM), 0) << client.output;
    EXPECT_TRUE(testsupport::fileexists(home + "/config.lua"));
}

// Also while the script is inside a library function (a pattern that
// backtracks kept the landed client past SIGTERM's grace), or runs one long
// instruction after another (comparing long strings), which the user's own
// script may do as long as its instructions last.
TEST(ClientStopSignals, EachQuitsTheClientInOrderWhileAScriptRuns)
{
    const char *const looping = "CAPI.log(CAPI.WARNING, 'looping')\n";
    const struct { int sig; std::string script; } runs[] =
    {
        { SIGTERM, std::string(looping) + "while true do end\n" },
        { SIGINT, std::string(looping) + "while true do end\n" },
        { SIGTERM, std::string(looping) + "while true do string.find(string.rep('a', 3000), '.-.-.-.-b') end\n" },
        { SIGTERM, "local a, b = string.rep('x', 2e7) .. 'a', string.rep('x', 2e7) .. 'b' CAPI.log(CAPI.WARNING, 'looping')\n"
                   "while a < b do end\n" },
    };
    for(const auto &run : runs)
    {
        SCOPED_TRACE(std::to_string(run.sig) + " " + run.script);
        testsupport::tempdir dir;
        std::string home = dir.file("home"), script = dir.file("loop.lua");
        testsupport::writefile(script, run.script);
        clienttest::runningclient client(home, { "-x" + script });
        ASSERT_TRUE(client.waitfor("looping", 60)) << client.output;
        EXPECT_EQ(client.stop(run.sig), 0) << client.output;
        EXPECT_TRUE(has(client.output, "loop.lua:2: script stopped: the program is stopping")) << client.output;
        EXPECT_FALSE(has(client.output, "[[ERROR]]")) << client.output;
        // The quit path ran: it saves the configuration.
        EXPECT_TRUE(testsupport::fileexists(home + "/config.lua"));
    }
}

TEST(ScriptFrames, ScreenshotsAndGLResetsAskedForInOneFrameAreDoneOnce)
{
    testsupport::tempdir dir;
    std::string home = dir.file("home");
    std::string script = clienttest::quitscript(dir.path,
        "CAPI.log(CAPI.WARNING, 'refused: ' .. select(2, pcall(CAPI.screenshot, true)))\n"
        "for i = 1, 20 do CAPI.screenshot('shot' .. i .. '.png') end\n"
        "CAPI.log(CAPI.WARNING, 'resets begin')\n"
        "for i = 1, 20 do CAPI.resetgl() end\n"
        "CAPI.log(CAPI.WARNING, 'resets end')\n");
    auto r = clienttest::runclient(home, { "-x" + script });
    ASSERT_EQ(r.status, 0) << r.output;
    // The error names the function, as a plain call would.
    EXPECT_TRUE(has(r.output, "refused: bad argument #1 to screenshot (string expected, got boolean)")) << r.output;
    EXPECT_TRUE(testsupport::fileexists(home + "/shot1.png"));
    EXPECT_FALSE(testsupport::fileexists(home + "/shot2.png"));
    EXPECT_TRUE(has(r.output, "screenshot: this frame's is taken already, shot20.png is not written")) << r.output;
    size_t begin = r.output.find("resets begin"), end = r.output.find("resets end");
    ASSERT_NE(end, std::string::npos) << r.output;
    EXPECT_EQ(occurrences(r.output.substr(begin, end - begin), "Rendering using the OpenGL"), 1) << r.output;
}
