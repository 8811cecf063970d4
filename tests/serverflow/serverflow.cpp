/*
 * Runs a real server process on a free port for a test and brings players into it. A start returns
 * once the server's ready file is there or the wait for it ends, and the destructor stops the
 * process. The remaining functions take a player through the whole join and pick entity ids out of
 * the messages received.
 */
#include "serverflow.h"

#include <csignal>

namespace serverflow
{
    static const bool enetstarted = enet_initialize() == 0;

    bool testserver::start(const std::string &map, const std::vector<std::string> &options)
    {
        EXPECT_TRUE(enetstarted);
        port = rawnet::freeport();
        EXPECT_GT(port, 0);
        std::vector<std::string> argv = { "-m" + map };
        argv.insert(argv.end(), options.begin(), options.end());
        process = serverprocess::start(home.path, port, argv);
        bool ready = serverprocess::waitforfile(home.file("SERVER_READY"), 60);
        // The streamed part runs only on failure; the comma makes the wait come before the output
        // is read.
        EXPECT_TRUE(ready) << (process->wait(0), process->output);
        return ready && port > 0;
    }

    bool testserver::startscripted(const std::string &name, const std::string &script)
    {
        bool made = serverprocess::makemap(home.path, name);
        EXPECT_TRUE(made);
        // The script has to be in place before the server starts on the map.
        testsupport::writefile(home.file("data/base/" + name + "/map.lua"), script);
        return made && start("base/" + name + ".tar.gz");
    }

    testserver::~testserver()
    {
        if(process) process->stop(SIGTERM, 10);
    }

    std::string testserver::output()
    {
        // Needs a process, so it may be called only after start.
        process->waitfor("\x01", 0);
        return process->output;
    }

    ::testing::AssertionResult joined(player &p, int port)
    {
        if(!p.connect(port)) return ::testing::AssertionFailure() << "no greeting";
        if(!p.login()) return ::testing::AssertionFailure() << "the login went unanswered";
        std::vector<message> sync = p.entities(p.scenario);
        if(sync.empty() || sync.back().code != ALLACTIVEENTITIESSENT)
            return ::testing::AssertionFailure() << "the entities did not come";
        return ::testing::AssertionSuccess();
    }

    // The id is the second number of a logic entity's notice, after the client number, but the
    // first of an extent's.
    static int noticeuid(const message &m)
    {
        if(m.code == LOGICENTITYCOMPLETENOTIFICATION) return m.numbers[1];
        if(m.code == EXTENTCOMPLETENOTIFICATION) return m.numbers[0];
        return -1;
    }

    std::vector<int> entityuids(const std::vector<message> &got)
    {
        std::vector<int> uids;
        for(const message &m : got) if(noticeuid(m) >= 0) uids.push_back(noticeuid(m));
        return uids;
    }

    // The result points into got, which must outlive it.
    const message *entitynotice(const std::vector<message> &got, int uid)
    {
        for(const message &m : got) if(noticeuid(m) == uid) return &m;
        return nullptr;
    }
}
