#include "serverflow.h"

#include <csignal>

namespace serverflow
{
    static const bool enetstarted = enet_initialize() == 0;

    void demoserver::SetUp()
    {
        ASSERT_TRUE(enetstarted);
        port = rawnet::freeport();
        ASSERT_GT(port, 0);
        preparehome();
        std::vector<std::string> argv = { "-m" + map() };
        for(const std::string &o : options()) argv.push_back(o);
        server = serverprocess::start(home.path, port, argv);
        ASSERT_TRUE(serverprocess::waitforfile(home.file("SERVER_READY"), 60)) << (server->wait(0), server->output);
    }

    void demoserver::TearDown()
    {
        if(server) server->stop(SIGTERM, 10);
    }

    std::string demoserver::output()
    {
        server->waitfor("\x01", 0);
        return server->output;
    }
}
