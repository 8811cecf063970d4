// The real client program under Xvfb with SDL's dummy audio: its start-up
// stages, start-up scripts, the configuration it saves, the quit paths (the
// window's close button among them), fatal errors and init.lua.
#include "clienttest.h"
#include "xwindow.h"

#include <csignal>

using clienttest::quitscript;
using clienttest::runclient;
using testsupport::readfile;

namespace
{
    // The INIT lines of the output, in order.
    std::vector<std::string> stages(const std::string &output)
    {
        std::vector<std::string> found;
        const std::string tag = "[[INIT]] - ";
        // Each search starts one character past the last match, so it moves on to the next tag.
        // For a last line without a newline the count is huge and substr stops at the end of the
        // text.
        for(size_t at = output.find(tag); at != std::string::npos; at = output.find(tag, at + 1))
        {
            size_t start = at + tag.size();
            found.push_back(output.substr(start, output.find('\n', start) - start));
        }
        return found;
    }

    bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
}

TEST(ClientProgram, StagesRunInOrderAndAScriptQuitSavesTheConfiguration)
{
    testsupport::tempdir dir;
    // The folder does not exist yet, which makes this a first start. Both runs of the test share
    // it, so the second reads what the first saved.
    std::string home = dir.file("home");
    std::string script = quitscript(dir.path,
        "CAPI.echo('start-up script ran')\n"
        "CAPI.bind('F5', 0, '  CAPI.echo(\"five\")  ')\n"
        "maxfps = 77\n"
        "CAPI.setvar('maxcon', 300)\n");
    auto r = runclient(home, { "-x" + script, "-ldata/base/test" });
    ASSERT_EQ(r.status, 0) << r.output;

    // The list is compared whole, so a stage added, lost or moved shows here. It has no mainloop
    // entry: the script's quit ends the program before the loop begins.
    const std::vector<std::string> expected =
    {
        "lua", "sdl", "net", "game", "video: mode", "video: misc", "gl", "console", "gl: effects",
        "world", "sound", "cfg", "Registering messages", "localconnect"
    };
    EXPECT_EQ(stages(r.output), expected) << r.output;
    EXPECT_TRUE(has(r.output, "start-up script ran")) << r.output;

    // The first start without a saved configuration runs the defaults and
    // keeps them as restore.lua; quitting writes what the script set.
    std::string config = readfile(home + "/config.lua");
    EXPECT_TRUE(testsupport::fileexists(home + "/restore.lua"));
    EXPECT_TRUE(has(config, "maxfps = 77\n")) << config;
    EXPECT_TRUE(has(config, "maxcon = 300\n")) << config;
    // The action was bound with spaces around it and is saved trimmed. Its quotes are escaped
    // because the saved action is itself a quoted Lua string.
    EXPECT_TRUE(has(config, "input.bind(\"F5\", \"CAPI.echo(\\\"five\\\")\")")) << config;
    EXPECT_FALSE(testsupport::fileexists(home + "/init.lua"));

    // The saved configuration is read back at the next start.
    script = quitscript(dir.path, "CAPI.echo('maxfps is ' .. CAPI.getvar('maxfps') .. ', F5 does ' .. CAPI.getbind('F5', 0))");
    // No -l and no settings are given this time, so 77 and the action of F5 can come only from
    // config.lua.
    r = runclient(home, { "-x" + script });
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "maxfps is 77, F5 does CAPI.echo(\"five\")")) << r.output;
}

TEST(ClientProgram, ClosingTheWindowQuitsCleanlyAfterFrames)
{
    testsupport::tempdir dir;
    std::string home = dir.file("home");
    // The log level is raised to INFO so that the lines about each frame appear in the output.
    clienttest::runningclient client(home, { "-gINFO" });
    ASSERT_TRUE(client.waitfor("[[INIT]] - mainloop")) << client.output;
    // Frames run: the log shows the frame clock advancing.
    ASSERT_TRUE(client.waitfor("New frame: lastmillis:")) << client.output;
    size_t frames = 0;
    for(size_t at = client.output.find("New frame"); at != std::string::npos; at = client.output.find("New frame", at + 1)) frames++;
    EXPECT_TRUE(client.waitfor("curtime: ")) << client.output;

    // SDL turns the termination request into the window's close event.
    EXPECT_EQ(client.stop(SIGTERM), 0) << client.output;
    EXPECT_TRUE(testsupport::fileexists(home + "/config.lua"));
    EXPECT_GE(frames, 1u);
}

// The close button ends the program as a quit request does: at once
// without unsaved edits; after an edit the first press opens the shipped
// menus' question (no warning on the console) and the program runs on; a
// press while the question is open ends it with status 0 and saves the
// configuration. (Answering it is the interface's test.)
TEST(ClientProgram, TheCloseButtonQuitsAndUnsavedEditsAskFirst)
{
    testsupport::tempdir dir;
    {
        // The inner block ends the first client before the second one starts. xwindow::close is
        // given only a window title, so two clients at once could not be told apart.
        clienttest::runningclient client(dir.file("home"), {});
        ASSERT_TRUE(client.waitfor("[[INIT]] - mainloop")) << client.output;
        ASSERT_TRUE(xwindow::close("Korvex"));
        EXPECT_EQ(client.wait(), 0) << client.output;
    }
    std::string home = dir.file("edited");
    // This script is written directly and not through quitscript, since the client has to go on
    // into its main loop with the edit unsaved.
    testsupport::writefile(dir.file("edit.lua"), "CAPI.newmap(10)\nCAPI.editing_createcube(512, 512, 512, 64)\nCAPI.echo('edited')\n");
    clienttest::runningclient client(home, { "-x" + dir.file("edit.lua") });
    ASSERT_TRUE(client.waitfor("edited")) << client.output;
    ASSERT_TRUE(client.waitfor("[[INIT]] - mainloop")) << client.output;
    ASSERT_TRUE(xwindow::close("Korvex"));
    // Waits out the timeout on a line that is not printed. This gives the question time to open,
    // and a warning, if there were one, time to reach client.output before it is searched below.
    EXPECT_FALSE(client.waitfor("no such line", 2));
    // Signal 0 is not delivered; kill only reports whether the process exists.
    EXPECT_EQ(kill(client.pid, 0), 0) << "the first press only asks";
    EXPECT_FALSE(has(client.output, "quit again")) << client.output;
    ASSERT_TRUE(xwindow::close("Korvex"));
    EXPECT_EQ(client.wait(), 0) << client.output;
    EXPECT_TRUE(testsupport::fileexists(home + "/config.lua"));
}

TEST(ClientProgram, FatalErrorsExitWithStatusOneAndTheirMessage)
{
    struct fatalcase { const char *driver, *message; };
    const fatalcase cases[] =
    {
        { "SDL_VIDEODRIVER=nosuchdriver", "Unable to initialize SDL: " },
        { "SDL_VIDEODRIVER=dummy", "Unable to create OpenGL screen: " },
    };
    for(const fatalcase &c : cases)
    {
        testsupport::tempdir dir;
        // env sets the variable for the client alone and leaves the test program's own environment
        // as it was. The client starts in the source directory.
        auto r = testsupport::run({ "env", c.driver, KORVEX_CLIENT_BIN, "-q" + dir.file("home") }, 60, KORVEX_SOURCE_DIR);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_TRUE(has(r.output, std::string("Drovik 2: Mekelbrand fatal error: ") + c.message)) << r.output;
        // Nothing is saved on the way out.
        EXPECT_FALSE(testsupport::fileexists(dir.file("home/config.lua")));
    }
}

TEST(ClientProgram, BrokenConfigurationIsReportedAndStartUpGoesOn)
{
    testsupport::tempdir dir;
    std::string home = dir.file("home");
    testsupport::shell("mkdir -p '" + home + "'");
    // The two files fail in different ways: config.lua has a syntax error, so none of it runs,
    // while autoexec.lua compiles and raises an error as it runs. Neither may keep the script
    // given with -x from running.
    testsupport::writefile(home + "/config.lua", "maxfps = = 3\n");
    testsupport::writefile(home + "/autoexec.lua", "error('autoexec fails')\n");
    std::string script = quitscript(dir.path, "CAPI.echo('still running')");
    auto r = runclient(home, { "-e5", "-x" + script });
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "unexpected symbol")) << r.output;
    EXPECT_TRUE(has(r.output, "autoexec fails")) << r.output;
    // An option that the client does not know is reported and skipped, with no effect on the exit
    // status.
    EXPECT_TRUE(has(r.output, "unknown command-line option: -e5")) << r.output;
    EXPECT_TRUE(has(r.output, "still running")) << r.output;
    // A saved configuration was found, broken or not: the defaults did not run.
    EXPECT_FALSE(testsupport::fileexists(home + "/restore.lua"));
}

TEST(ClientProgram, AHomeThatCannotBeUsedIsReportedAndTheClientRuns)
{
    testsupport::tempdir dir;
    std::string home = dir.file("afile");
    // A regular file stands where the home folder should be, so the folder can be neither made nor
    // written to. The client must still start, run the script and quit with status 0.
    testsupport::writefile(home, "not a folder");
    std::string script = quitscript(dir.path, "CAPI.echo('ran without a home')");
    auto r = runclient(home, { "-x" + script });
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "cannot be used: settings will not be saved")) << r.output;
    EXPECT_TRUE(has(r.output, "ran without a home")) << r.output;
}

TEST(ClientProgram, TheDedicatedServerModeIsRefused)
{
    testsupport::tempdir dir;
    std::string script = quitscript(dir.path, "CAPI.echo('client ran')");
    // -d only produces the message. The sdl stage and the script's line show that the program then
    // carries on as an ordinary client.
    auto r = runclient(dir.file("home"), { "-d", "-x" + script });
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "a dedicated server runs as the server program")) << r.output;
    EXPECT_TRUE(has(r.output, "[[INIT]] - sdl")) << r.output;
    EXPECT_TRUE(has(r.output, "client ran")) << r.output;
}

TEST(ClientProgram, InitLuaRecordsStartUpSettingsAndIsReadBack)
{
    testsupport::tempdir dir;
    std::string home = dir.file("home");
    std::string script = quitscript(dir.path, "");
    // There is no init.lua yet, so -r has nothing to run, and the start must not fail on that. The
    // file is written when the program quits.
    auto r = runclient(home, { "-r", "-w800", "-h600", "-f3", "-x" + script });
    ASSERT_EQ(r.status, 0) << r.output;
    std::string init = readfile(home + "/init.lua");
    // The whole text is compared, so a new setting, another order or a changed default has to be
    // entered here too. The width and height are those given with -w and -h.
    EXPECT_EQ(init,
        "-- automatically written on exit, DO NOT MODIFY\n-- modify settings in game\n"
        "fullscreen = 0\nscr_w = 800\nscr_h = 600\ncolorbits = 0\ndepthbits = 0\nstencilbits = 0\n"
        "fsaa = -1\nvsync = -1\nshaders = 1\nshaderprecision = 2\n"
        "soundchans = 32\nsoundfreq = 22050\nsoundbufferlen = 1024\n");

    // -r runs it at the next start, before any other setting.
    testsupport::writefile(home + "/init.lua", "scr_w = 640\nscr_h = 480\nshaders = 0\nshaderprecision = 1\n");
    // The values in the file differ from those of the first run, 640 and not 800, and this start
    // has no -w, -h or -f. What the script reads can therefore come only from init.lua.
    script = quitscript(dir.path,
        "CAPI.echo('read back ' .. CAPI.getvar('scr_w') .. 'x' .. CAPI.getvar('scr_h') .. ' shaders ' ..\n"
        "    CAPI.getvar('shaders') .. ' precision ' .. CAPI.getvar('shaderprecision'))");
    r = runclient(home, { "-r", "-gDEBUG", "-x" + script });
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(has(r.output, "read back 640x480 shaders 0 precision 1")) << r.output;
    // Settings that only the init script made raise no restart notice.
    EXPECT_FALSE(has(r.output, "pending change")) << r.output;
}

TEST(ClientProgram, ScriptsWriteOnlyInsideTheHomeDirectory)
{
    testsupport::tempdir dir;
    std::string home = dir.file("home");
    // The paths leave the home directory in three ways: by a leading .., by an absolute path, and
    // by sub/../../, where the first .. only undoes sub and the second climbs out. The last call
    // stays inside and must work.
    std::string script = quitscript(dir.path,
        "CAPI.writecfg('../escaped.lua')\n"
        "CAPI.writecfg('" + dir.file("absolute.lua") + "')\n"
        "CAPI.writecfg('sub/../../escaped2.lua')\n"
        "CAPI.screenshot('../shot.png')\n"
        "CAPI.movie('../movie.avi')\n"
        "CAPI.writecfg('saved/copy.lua')\n");
    auto r = runclient(home, { "-x" + script });
    ASSERT_EQ(r.status, 0) << r.output;
    // Each path that escapes would end up in dir, beside the home folder, so that is where the
    // files are looked for.
    EXPECT_FALSE(testsupport::fileexists(dir.file("escaped.lua")));
    EXPECT_FALSE(testsupport::fileexists(dir.file("escaped2.lua")));
    EXPECT_FALSE(testsupport::fileexists(dir.file("absolute.lua")));
    EXPECT_FALSE(testsupport::fileexists(dir.file("shot.png")));
    EXPECT_FALSE(testsupport::fileexists(dir.file("movie.avi")));
    EXPECT_TRUE(has(r.output, "refusing to write outside the home directory: ../escaped.lua")) << r.output;
    EXPECT_TRUE(has(r.output, "refusing to write outside the home directory: ../shot.png")) << r.output;
    // The refused calls before it did not stop the script. The folder saved did not exist, so
    // writing the file also made it.
    EXPECT_TRUE(testsupport::fileexists(home + "/saved/copy.lua"));
}

TEST(ClientProgram, TheGLResetAndScriptSoundsWork)
{
    testsupport::tempdir dir;
    std::string home = dir.file("home");
    // Writes a short silent sample: 4410 zero bytes are 2205 frames of 16-bit mono, a tenth of a
    // second at 22050 Hz. It lies under the home directory, so finding it also shows that sounds
    // are looked up there.
    testsupport::shell("mkdir -p '" + home + "/data/sounds' && python3 -c \"import wave; w = wave.open('" + home +
                       "/data/sounds/chime.wav', 'wb'); w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050); "
                       "w.writeframes(bytes(4410))\"");
    ASSERT_TRUE(testsupport::fileexists(home + "/data/sounds/chime.wav"));
    std::string script = quitscript(dir.path,
        "CAPI.resetgl()\n"
        "CAPI.echo('after reset')\n"
        "CAPI.echo('chime is ' .. CAPI.registersound('chime', 0) .. ', missing is ' .. CAPI.registersound('missing', 0))\n"
        "CAPI.resetsound()\n"
        "CAPI.echo('sound reset done')\n");
    auto r = runclient(home, { "-x" + script });
    ASSERT_EQ(r.status, 0) << r.output;
    // Each echo follows a reset in the same script, so its line shows that the reset returned and
    // that scripts and the console still work.
    EXPECT_TRUE(has(r.output, "after reset")) << r.output;
    // The shipped sounds.lua has taken the slots of the engine's seven
    // sounds (0 to 6).
    EXPECT_TRUE(has(r.output, "chime is 7, missing is -1")) << r.output;
    // A sound that cannot be loaded gives -1 and a message, not an error, so the script goes on to
    // reset the sound. The path is printed with single backslashes; they are doubled here only for
    // C++.
    EXPECT_TRUE(has(r.output, "failed to load sample: data\\sounds\\missing.ogg")) << r.output;
    EXPECT_TRUE(has(r.output, "sound reset done")) << r.output;
}
