// A map that leaves, as the server's hooks for a player's login, chat lines
// and clicks, one of the library's functions that reach a withheld binding
// (engine.write_config writes a file named by its first argument). A peer of
// the test's own logs in, sends a chat line naming a file and clicks: the
// server refuses each call, logs it, writes nothing and keeps serving.
#include "serverflow.h"

#include <dirent.h>
#include <set>

using namespace serverflow;
using rawnet::bytes;

namespace
{
    enum { TEXT = 5 };

    struct leftbinding
    {
        const char *value, *refusal;
    };

    const leftbinding LEFT[] =
    {
        { "engine.write_config", "writecfg is not available to map scripts" },
        { "engine.quit", "quit is not available to map scripts" },
        { "input.bind", "bind is not available to map scripts" },
    };

    std::set<std::string> files(const std::string &dir)
    {
        std::set<std::string> names;
        if(DIR *d = opendir(dir.c_str()))
        {
            while(dirent *f = readdir(d)) names.insert(f->d_name);
            closedir(d);
        }
        return names;
    }
}

TEST(LeftBindings, APeersLoginChatLineAndClickRunNothingTheMapLeftAsTheirHooks)
{
    for(const leftbinding &left : LEFT)
    {
        SCOPED_TRACE(left.value);
        testserver server;
        std::string v = left.value;
        ASSERT_TRUE(server.startscripted("leaving", "on_player_login = " + v + "\nhandle_textmsg = " + v + "\nclick = " + v + "\n"));
        std::set<std::string> before = files(server.home.path);
        std::string world = testsupport::readfile(server.home.file("data/base/leaving/map.ogz"));
        player p;
        ASSERT_TRUE(joined(p, server.port)) << server.output();
        EXPECT_TRUE(server.process->waitfor(left.refusal, 20, 1)) << server.output();
        p.send(bytes().i(TEXT).s("data/base/leaving/map.ogz"));
        EXPECT_TRUE(server.process->waitfor(left.refusal, 20, 2)) << server.output();
        // Button 1 down at the origin, on no entity.
        p.send(bytes().i(DOCLICK).i(1).i(1).i(0).i(0).i(0).i(-1));
        EXPECT_TRUE(server.process->waitfor(left.refusal, 20, 3)) << server.output();
        p.pump(200);
        EXPECT_EQ(files(server.home.path), before);
        EXPECT_EQ(testsupport::readfile(server.home.file("data/base/leaving/map.ogz")), world);
        EXPECT_FALSE(p.peer.disconnected) << server.output();
    }
}
