// What the tests of a running server share: a server on a map of its own
// in a home of the test's own, on a free port of the loopback, stopped at
// the end of the test.
#ifndef KORVEX_TEST_SERVERFLOW_H
#define KORVEX_TEST_SERVERFLOW_H

#include "player.h"
#include "serverprocess.h"

#include <algorithm>
#include <memory>

namespace serverflow
{
    struct demoserver : ::testing::Test
    {
        testsupport::tempdir home;
        int port = 0;
        std::unique_ptr<testsupport::running> server;

        // The map asset and the further options; the demo map by default.
        virtual std::string map() const { return "base/demo.tar.gz"; }
        virtual std::vector<std::string> options() const { return {}; }
        // Gives the home a map of its own before the server starts.
        virtual void preparehome() {}

        void SetUp() override;
        void TearDown() override;
        // What the server printed so far.
        std::string output();
    };
}

#endif
