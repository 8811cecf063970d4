// Two players on a server started by hand, each client connecting to it
// from its own display: a chat line typed on one (T, the text, Return)
// reaches the other with the name its player chose, and sounds there; when
// the server is stopped, both hear of it at once rather than timing out.
#include "road.h"
#include "serverprocess.h"

#include <chrono>
#include <csignal>

namespace
{
    using road::has;

    struct Talk : road::roadtest
    {
        std::unique_ptr<testsupport::running> server;
        int serverport = 0;

        // The server program on the demo map, as the README starts it.
        bool startserver()
        {
            serverport = rawnet::freeport();
            testsupport::shell("mkdir -p '" + home("s") + "'");
            server = serverprocess::start(home("s"), serverport, { "-mbase/demo.tar.gz" });
            bool ready = serverprocess::waitforfile(home("s") + "/SERVER_READY", 60);
            server->waitfor("\x01", 0);
            return ready;
        }

        // A player's start-up script: the name its user goes by, and the
        // server to connect to.
        std::string joining(const char *name) const
        {
            return std::string("player_name = '") + name + "'\nCAPI.connect('127.0.0.1', " + std::to_string(serverport) + ")";
        }

        void TearDown() override
        {
            if(server)
            {
                EXPECT_EQ(server->stop(SIGTERM), 0) << server->output;
            }
            road::roadtest::TearDown();
        }
    };
}

TEST_F(Talk, AChatLineReachesTheOtherPlayerWithTheSendersName)
{
    ASSERT_TRUE(startserver()) << server->output;
    road::xdisplay other;
    ASSERT_FALSE(other.name.empty()) << other.server->output;
    auto alice = client("a", joining("Alice"));
    auto bob = client("b", joining("Bob"), other.name);
    ASSERT_TRUE(alice->waitfor("mainroad: scenario started", 90)) << alice->output;
    ASSERT_TRUE(bob->waitfor("mainroad: scenario started", 90)) << bob->output;
    // Bob's client has heard Alice's name from the server by the time her
    // player's name reaches it as a state change.
    ASSERT_TRUE(bob->waitfor("\"Alice\"", 30)) << bob->output;

    ASSERT_TRUE(road::xdotool("key t"));
    ASSERT_TRUE(road::xdotool("type 'hello there'"));
    ASSERT_TRUE(road::xdotool("key Return"));
    EXPECT_TRUE(bob->waitfor("Alice: hello there", 30)) << bob->output;
    EXPECT_TRUE(alice->waitfor("Alice: hello there", 10)) << alice->output;
    EXPECT_FALSE(has(bob->output, "failed to load sample")) << bob->output;
    EXPECT_FALSE(has(bob->output, "\n: hello there")) << "a line without its sender's name";
    EXPECT_EQ(alice->stop(SIGTERM), 0) << alice->output;
    EXPECT_EQ(bob->stop(SIGTERM), 0) << bob->output;
}

// The server tells its peers before it exits: both clients say so well
// within the seconds an unanswered peer takes to time out.
TEST_F(Talk, WhenTheServerIsStoppedBothClientsSaySoAtOnce)
{
    ASSERT_TRUE(startserver()) << server->output;
    road::xdisplay other;
    ASSERT_FALSE(other.name.empty()) << other.server->output;
    auto alice = client("a", joining("Alice"));
    auto bob = client("b", joining("Bob"), other.name);
    ASSERT_TRUE(alice->waitfor("mainroad: scenario started", 90)) << alice->output;
    ASSERT_TRUE(bob->waitfor("mainroad: scenario started", 90)) << bob->output;

    auto stopped = std::chrono::steady_clock::now();
    EXPECT_EQ(server->stop(SIGTERM), 0) << server->output;
    server.reset();
    EXPECT_TRUE(alice->waitfor("\ndisconnected", 4)) << alice->output;
    EXPECT_TRUE(bob->waitfor("\ndisconnected", 4)) << bob->output;
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(5));
    EXPECT_EQ(alice->stop(SIGTERM), 0) << alice->output;
    EXPECT_EQ(bob->stop(SIGTERM), 0) << bob->output;
}
