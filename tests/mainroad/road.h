// What the main road's window tests share: real client programs with homes
// of their own under the test's X server (or a second one), keys sent to
// their windows with xdotool, a port of the test's own for the server the
// launcher starts, and no server process left behind.
#ifndef KORVEX_TEST_ROAD_H
#define KORVEX_TEST_ROAD_H

#include "testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace road
{
    bool has(const std::string &text, const std::string &part);

    // Every client's start-up script begins with these: its entity store
    // reports what the engine hands it (entities, state changes) and the
    // first frame of the running scenario; on_frame, when a script sets
    // it, runs at every frame of the scenario. Lines a script reports
    // start with "mainroad: ".
    extern const char *const HOOKS;

    // The processes of the server program that run for a home directory:
    // the launcher names the home in the server's arguments.
    std::vector<int> serversfor(const std::string &home);

    // An X server of the test's own beside the one the test runs under:
    // each client grabs the pointer of its display at start-up, and a
    // second client on the same display would wait for the grab for ever.
    struct xdisplay
    {
        std::unique_ptr<testsupport::running> server;
        std::string name;
        xdisplay();
    };

    // Whether nothing listens on the default port: a program that does not
    // take the lock (another build tree's older tests, a game being played)
    // would take the clients' connections.
    bool defaultportfree();
    // The lock of the default port across the machine's test programs, for a
    // test whose clients need that port.
    struct defaultport
    {
        testsupport::machinelock lock { "localserverport" };
        // Waits a little for the port; false, said plainly, when another
        // program keeps it.
        ::testing::AssertionResult free();
    };

    // Reads the output of every program until test holds; false after
    // timeout seconds.
    bool until(const std::vector<testsupport::running *> &programs, const std::function<bool()> &test, int timeout = 30);
    // What a program's script reported last after "mainroad: " and what,
    // to the end of its line; empty before it reported it.
    std::string lastreport(const testsupport::running &p, const std::string &what);

    // Runs xdotool with the arguments on a display (the test's own when
    // empty), once a client's window is there.
    ::testing::AssertionResult xdotool(const std::string &args, const std::string &display = "");
    // The left button held for a few frames of client c, as a hand clicks.
    ::testing::AssertionResult click(testsupport::running &c, const std::string &display = "");

    struct roadtest : ::testing::Test
    {
        testsupport::tempdir dir;
        // The port the server that a client's launcher starts listens on (the
        // client's -j), one of the test's own so that a game being played on
        // the machine or another test's server does not take the clients'
        // connections; 0 leaves the clients on the default port.
        int launchport = 0;

        std::string home(const char *name) const { return dir.file(name); }

        // A client with a home of its own and a start-up script (HOOKS and
        // the body), on the test's display or on another, with further
        // command-line options; its launcher's server listens on launchport.
        std::unique_ptr<testsupport::running> client(const char *name, const std::string &body, const std::string &display = "",
                                                     const std::vector<std::string> &options = {});

        // Sends a key to the one client window of the test's display.
        void press(const char *key) { ASSERT_TRUE(xdotool(std::string("key ") + key)); }

        void SetUp() override;
        // Whatever a failed test left running is stopped here, and counts
        // as a failure.
        void TearDown() override;
    };

    // Players on a server started by hand on the demo map (or another map
    // asset), as the README starts it, with a home of its own and a free
    // port; it is stopped at the end.
    struct handserved : roadtest
    {
        std::unique_ptr<testsupport::running> server;
        int serverport = 0;

        bool startserver(const std::string &map = "base/demo.tar.gz");
        // A player's start-up script: the name its user goes by, and the
        // server to connect to.
        std::string joining(const char *name) const;
        void TearDown() override;
    };
}

#endif
