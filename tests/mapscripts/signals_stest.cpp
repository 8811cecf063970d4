// The stop signals of the server program: SIGTERM and SIGINT stop it in
// order even while its map's script runs (the script is stopped where it
// is); a second signal while it stops ends it at once, and so does the end
// of the stop's grace when the server is held up where no script runs (in
// the engine's own long work that a binding started).
#include "mapscripts.h"
#include "roomworld.h"
#include "stoprequest.h"

#include <csignal>
#include <sys/wait.h>

using mapscripts::has;

namespace
{
    // Long work of the engine's own inside one binding, where no script
    // runs: the visible sets of the world of rooms, on one thread. Its
    // first progress line (STALLING) says it is under way, past the
    // binding's own look at the stop signal.
    const char *const STALL =
        "local stalled = false\n"
        "function entity_store.start_frame()\n"
        "    if stalled then return end\n"
        "    stalled = true\n"
        "    CAPI.genpvs(32)\n"
        "end\n";
    const char *const STALLING = "finding view cells";

    struct StopSignals : ::testing::Test
    {
        testsupport::tempdir home;
        int port = 0;

        void SetUp() override
        {
            port = rawnet::freeport();
            ASSERT_GT(port, 0);
        }

        std::unique_ptr<testsupport::running> start(const std::string &name, const std::string &script, const std::string &tag,
                                                    const std::function<void()> &build = nullptr)
        {
            EXPECT_TRUE(mapscripts::makemap(home.path, name, script, build));
            auto server = serverprocess::start(home.path, port, { "-mbase/" + name + ".tar.gz" });
            EXPECT_TRUE(server->waitfor(tag, 30)) << server->output;
            return server;
        }

        // The signal that ended the program, 0 when it exited.
        static int endedby(testsupport::running &p, int timeout)
        {
            int status = 0;
            for(int waited = 0; waited < timeout * 50; waited++)
            {
                if(waitpid(p.pid, &status, WNOHANG) == p.pid)
                {
                    p.wait(0);
                    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
                }
                usleep(20000);
            }
            return -1;
        }
    };
}

TEST_F(StopSignals, EachStopsTheServerInOrderWhileItsMapScriptRuns)
{
    for(int sig : { SIGTERM, SIGINT })
    {
        SCOPED_TRACE(sig);
        unlink(home.file("SERVER_READY").c_str());
        auto server = start("looping", "CAPI.log(CAPI.WARNING, 'looping')\nwhile true do end\n", "looping");
        EXPECT_EQ(server->stop(sig, 10), 0) << server->output;
        EXPECT_TRUE(has(server->output, "map.lua:2: script stopped: the program is stopping")) << server->output;
        // The stop was asked for: nothing went wrong.
        EXPECT_FALSE(has(server->output, "[[ERROR]]")) << server->output;
        EXPECT_TRUE(has(server->output, "Stopping main server.")) << server->output;
    }
}

TEST_F(StopSignals, ASecondSignalEndsTheServerAtOnce)
{
    auto server = start("stalled", STALL, STALLING, roomworld::make);
    kill(server->pid, SIGTERM);
    usleep(300000);
    kill(server->pid, SIGTERM);
    EXPECT_EQ(endedby(*server, 3), SIGTERM) << server->output;
    EXPECT_TRUE(has(server->output, "Stop asked again: ending at once.")) << server->output;
}

TEST_F(StopSignals, AStopThatCannotFinishEndsTheServerAfterItsGrace)
{
    auto server = start("stalled", STALL, STALLING, roomworld::make);
    kill(server->pid, SIGTERM);
    EXPECT_EQ(endedby(*server, stoprequest::STOPGRACE + 10), SIGTERM) << server->output;
    EXPECT_TRUE(has(server->output, "The stop did not finish in time: ending at once.")) << server->output;
}
