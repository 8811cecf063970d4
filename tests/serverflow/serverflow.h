// What the tests of a running server share: a server on a map in a home of
// the test's own, on a free port of the loopback, stopped when it goes, and
// the steps of a player that joins it.
#ifndef KORVEX_TEST_SERVERFLOW_H
#define KORVEX_TEST_SERVERFLOW_H

#include "player.h"
#include "serverprocess.h"

#include <algorithm>
#include <memory>

namespace serverflow
{
    struct testserver
    {
        testsupport::tempdir home;
        int port = 0;
        std::unique_ptr<testsupport::running> process;

        // Starts the server on the map asset with the further options and
        // waits for its ready file; false (with the reason added to the
        // test's failures) when it did not get ready.
        bool start(const std::string &map, const std::vector<std::string> &options = {});
        // Starts it on a small map of the home's own, named name, whose map
        // script is script.
        bool startscripted(const std::string &name, const std::string &script);
        ~testserver();
        // What the server printed so far.
        std::string output();
    };

    // A server on the demo map for each test.
    struct demoserver : ::testing::Test
    {
        testserver server;
        int port = 0;

        void SetUp() override
        {
            ASSERT_TRUE(server.start("base/demo.tar.gz"));
            port = server.port;
        }
        std::string output() { return server.output(); }
    };

    // A server for each test on a small map whose script the test gives.
    struct scriptedserver : ::testing::Test
    {
        testserver server;

        virtual const char *name() const = 0;
        virtual const char *script() const = 0;
        void SetUp() override { ASSERT_TRUE(server.startscripted(name(), script())); }
    };

    // A player that logged in and received the entities of the current
    // scenario: it runs the scenario from then on.
    ::testing::AssertionResult joined(player &p, int port);

    // The entity notifications (1018 and 1021) among messages, by unique id.
    std::vector<int> entityuids(const std::vector<message> &got);
    // The notification of one entity, or null.
    const message *entitynotice(const std::vector<message> &got, int uid);
}

#endif
