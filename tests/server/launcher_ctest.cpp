// The client's launcher of its own server: the argument vector it starts the
// server program with, the names it refuses, and a real server process that
// it waits for, notices ending and stops without waiting long.
#include "localserver.h"
#include "localserverlink.h"
#include "serverprocess.h"
#include "stdoutcapture.h"
#include "cube.h"
#include "netclient.h"
#include "server.h"
#include "ui.h"

#include <chrono>
#include <csignal>
#include <cerrno>
#include <sys/wait.h>

namespace
{
    std::vector<std::vector<std::string>> startedwith;

    int recordstart(const char *program, char *const argv[], const char *logpath)
    {
        std::vector<std::string> args;
        for(int i = 0; argv[i]; i++) args.push_back(argv[i]);
        startedwith.push_back(args);
        return -1;
    }

    // The built server program in place of the one next to the test
    // binary.
    int realstart(const char *program, char *const argv[], const char *logpath)
    {
        std::vector<std::string> args = { KORVEX_SERVER_BIN };
        for(int i = 1; argv[i]; i++) args.push_back(argv[i]);
        args.push_back("-i127.0.0.1");
        std::vector<char *> v;
        for(std::string &a : args) v.push_back(&a[0]);
        v.push_back(nullptr);
        return local_server::spawnserver(v[0], v.data(), logpath);
    }

    struct Launcher : ::testing::Test
    {
        testsupport::tempdir home;

        // The launcher's server listens on a port of the test's own (the
        // client's -j), so that tests may run side by side and beside a
        // game being played.
        void SetUp() override
        {
            startedwith.clear();
            serverport = rawnet::freeport();
            sethomedir(home.path.c_str());
            lastmillis = 0;
        }

        void TearDown() override
        {
            capturestdout([] { local_server::stop(); });
            local_server::set_starter(nullptr);
            homedir[0] = '\0';
            serverport = DEFAULT_SERVER_PORT;
        }

        // Frames of the main loop, a second apart, until done or count frames.
        std::string frames(int count, const std::function<bool()> &done)
        {
            return capturestdout([&] {
                for(int i = 0; i < count && !done(); i++)
                {
                    lastmillis += 1000;
                    local_server::try_connect();
                    if(done()) break;
                    usleep(200000);
                }
            });
        }

        // A real server on a map of the test's own, up to its ready file.
        void startready(int &pid)
        {
            ASSERT_TRUE(serverprocess::makemap(home.path, "t"));
            sethomedir(home.path.c_str());
            local_server::set_starter(realstart);
            capturestdout([] { local_server::run("t"); });
            pid = local_server::running_pid();
            ASSERT_GT(pid, 0);
            std::string out = frames(25, [] { return local_server::is_running(); });
            ASSERT_TRUE(local_server::is_running()) << out << testsupport::readfile(home.file("out_server.log"));
        }
    };
}

TEST_F(Launcher, StartsTheServerProgramDirectlyWithTheMapBothRulesAndTheHome)
{
    local_server::set_starter(recordstart);
    int saved = logger::current_level;
    logger::current_level = logger::WARNING;
    capturestdout([] { local_server::run("demo"); });
    logger::current_level = saved;
    ASSERT_EQ(startedwith.size(), 1u);
    std::vector<std::string> expected = { local_server::server_program(), "-gWARNING", "-mbase/demo.tar.gz",
        "-j" + std::to_string(serverport), "-shutdown-if-idle", "-shutdown-if-empty", "-q" + home.path + "/" };
    EXPECT_EQ(startedwith[0], expected);
    // Next to the running binary.
    std::string program = local_server::server_program();
    EXPECT_EQ(program.substr(program.size() - 7), "/server");
    // A process that did not start leaves nothing to stop.
    EXPECT_EQ(local_server::running_pid(), -1);
    EXPECT_FALSE(local_server::is_running());
}

TEST_F(Launcher, RefusesNamesThatAreNotPlainMapNamesWithoutStartingAnything)
{
    local_server::set_starter(recordstart);
    for(const char *bad : { "", "../x", "a b", "a;rm -rf x", "$(id)", "a/b", "x\"y", "\xc3\xa9t\xc3\xa9" })
    {
        std::string out = capturestdout([&] { local_server::run(bad); });
        EXPECT_NE(out.find("not a map name"), std::string::npos) << bad;
    }
    std::string longname(local_server::MAXNAME + 1, 'a');
    capturestdout([&] { local_server::run(longname.c_str()); local_server::run(nullptr); });
    EXPECT_TRUE(startedwith.empty());
    EXPECT_TRUE(local_server::validname("demo_2-b"));
}

TEST_F(Launcher, SaysSoWhenItsServerEndsAndPointsToTheServerLog)
{
    local_server::set_starter(realstart);
    capturestdout([] { local_server::run("missing"); });
    int pid = local_server::running_pid();
    ASSERT_GT(pid, 0);
    std::string out = frames(30, [] { return local_server::running_pid() < 0; });
    EXPECT_NE(out.find("The server has stopped. See out_server.log for more information."), std::string::npos) << out;
    EXPECT_EQ(kill(pid, 0), -1) << "the ended server was not reaped";
    std::string log = testsupport::readfile(home.file("out_server.log"));
    EXPECT_NE(log.find("Failed to load world!"), std::string::npos) << log;
}

// With its port taken by another program the server ends at once: the
// launcher says why and joins nothing, whatever listens on the port.
TEST_F(Launcher, AServerWhosePortIsTakenIsReportedAndNothingIsJoined)
{
    serverprocess::takenport taken(serverport);
    ASSERT_TRUE(taken.held());
    ASSERT_TRUE(serverprocess::makemap(home.path, "t"));
    sethomedir(home.path.c_str());
    local_server::set_starter(realstart);
    capturestdout([] { local_server::run("t"); });
    ASSERT_GT(local_server::running_pid(), 0);
    std::string out = frames(30, [] { return local_server::running_pid() < 0; });
    EXPECT_NE(out.find("The server could not listen on port " + std::to_string(serverport) +
                       ": another program may be using it. See out_server.log for more information."),
              std::string::npos) << out;
    EXPECT_EQ(out.find("Waiting for server to finish starting up .. (1)"), std::string::npos) << "it waited for a server that ended";
    EXPECT_FALSE(isconnected(true));
    EXPECT_FALSE(local_server::is_running());
    EXPECT_FALSE(testsupport::fileexists(home.file("SERVER_READY")));
    std::string log = testsupport::readfile(home.file("out_server.log"));
    EXPECT_NE(log.find("The server cannot listen on port " + std::to_string(serverport)), std::string::npos) << log;
}

TEST_F(Launcher, FindsTheReadyFileDeletesItAndStopsItsServerWithoutWaitingLong)
{
    int pid = -1;
    ASSERT_NO_FATAL_FAILURE(startready(pid));
    EXPECT_FALSE(testsupport::fileexists(home.file("SERVER_READY")));
    auto begun = std::chrono::steady_clock::now();
    capturestdout([] { local_server::stop(); });
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(3000));
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(local_server::is_running());
    EXPECT_EQ(local_server::running_pid(), -1);
}

// A server that dies under a running map: the client says so, drops the
// connection and shows the main menu again.
TEST_F(Launcher, WhenItsServerDiesTheConnectionEndsAndTheMainMenuReturns)
{
    int pid = -1;
    ASSERT_NO_FATAL_FAILURE(startready(pid));
    ASSERT_TRUE(isconnected(true));
    gui::mainmenu = 0;
    kill(pid, SIGKILL);
    std::string out = frames(5, [] { return local_server::running_pid() < 0; });
    EXPECT_NE(out.find("The server has stopped. See out_server.log for more information."), std::string::npos) << out;
    EXPECT_FALSE(isconnected(true));
    EXPECT_EQ(gui::mainmenu, 1);
    EXPECT_FALSE(local_server::is_running());
    EXPECT_EQ(kill(pid, 0), -1) << "the dead server was not reaped";
}

TEST_F(Launcher, StartingAnotherMapStopsTheServerThatRuns)
{
    ASSERT_TRUE(serverprocess::makemap(home.path, "t"));
    sethomedir(home.path.c_str());
    local_server::set_starter(realstart);
    capturestdout([] { local_server::run("t"); });
    int first = local_server::running_pid();
    ASSERT_GT(first, 0);
    std::string out = capturestdout([] { local_server::run("t"); });
    EXPECT_NE(out.find("Stopping old server instance .."), std::string::npos) << out;
    EXPECT_EQ(kill(first, 0), -1);
    int second = local_server::running_pid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
}
