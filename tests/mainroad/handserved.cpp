// The server started by hand that the players of a road test share.
#include "road.h"
#include "serverprocess.h"

#include <csignal>

namespace road
{
    // False when SERVER_READY does not appear in time; the process is still held in server then,
    // so TearDown stops it all the same.
    bool handserved::startserver(const std::string &map)
    {
        serverport = rawnet::freeport();
        testsupport::shell("mkdir -p '" + home("s") + "'");
        server = serverprocess::start(home("s"), serverport, { "-m" + map });
        bool ready = serverprocess::waitforfile(home("s") + "/SERVER_READY", 60);
        server->waitfor("\x01", 0);
        return ready;
    }

    // Call it after startserver, which picks the port written here; name goes between single
    // quotes unescaped, so it must hold no quote or backslash.
    std::string handserved::joining(const char *name) const
    {
        return std::string("player_name = '") + name + "'\nCAPI.connect('127.0.0.1', " + std::to_string(serverport) + ")";
    }

    void handserved::TearDown()
    {
        // A test may end before startserver has set this.
        if(server)
        {
            EXPECT_EQ(server->stop(SIGTERM), 0) << server->output;
        }
        roadtest::TearDown();
    }
}
