/*
 * Saves a small world from inside the test process, then runs the real server on it as a child
 * process. A test calls makemap first, so that start has a map to name in its options, then polls
 * with waitforfile for a file the server writes, and only then connects with greeting. The
 * functions share no state of their own, but makemap changes the engine's global home directory
 * while it saves.
 */
#include "serverprocess.h"
#include "stdoutcapture.h"

#include "world.h"
#include "worldio.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>

namespace serverprocess
{
    bool makemap(const std::string &home, const std::string &name, const std::function<void()> &build)
    {
        testsupport::shell("mkdir -p '" + home + "/data/base/" + name + "'");
        bool saved = false;
        capturestdout([&] {
            sethomedir(home.c_str());
            emptymap(10, true, nullptr, false);
            if(build) build();
            saved = save_world(("base/" + name + "/map").c_str());
            // Cleared again so that later engine calls in this process do not go on using the
            // test's home.
            homedir[0] = '\0';
        });
        testsupport::writefile(home + "/data/base/" + name + "/map.lua", "-- nothing to set up\n");
        return saved && testsupport::fileexists(home + "/data/base/" + name + "/map.ogz");
    }

    bool waitforfile(const std::string &path, int timeout)
    {
        // Fifty polls of 20 ms make a second, so a timeout of 30 gives 1500 polls; a timeout of 0
        // returns false without looking.
        for(int waited = 0; waited < timeout * 50; waited++)
        {
            if(testsupport::fileexists(path)) return true;
            usleep(20000);
        }
        return false;
    }

    double cputime(int pid)
    {
        std::string stat = testsupport::readfile("/proc/" + std::to_string(pid) + "/stat");
        // The program name stands in parentheses and may itself hold spaces or a ')', so fields
        // are counted from the last one.
        size_t close = stat.rfind(')');
        if(close == std::string::npos) return -1;
        // After the name: state, then fields 4 to 13; utime and stime follow.
        std::istringstream in(stat.substr(close + 2));
        std::string field;
        for(int i = 0; i < 11 && in >> field; i++) {}
        long utime = -1, stime = -1;
        if(!(in >> utime >> stime)) return -1;
        // Clock ticks to seconds: 150 + 50 ticks at 100 a second give 2.0.
        return double(utime + stime) / sysconf(_SC_CLK_TCK);
    }

    std::unique_ptr<testsupport::running> start(const std::string &home, const std::string &address, int port,
        const std::vector<std::string> &options,
        const std::function<std::vector<std::string>(const std::vector<std::string> &)> &wrap)
    {
        std::vector<std::string> argv = { KORVEX_SERVER_BIN, "-q" + home, "-i" + address, "-j" + std::to_string(port) };
        argv.insert(argv.end(), options.begin(), options.end());
        // wrap gets the whole command line, program path included, and what it returns replaces
        // it.
        if(wrap) argv = wrap(argv);
        return std::unique_ptr<testsupport::running>(new testsupport::running(argv, KORVEX_SOURCE_DIR));
    }

    std::unique_ptr<testsupport::running> start(const std::string &home, int port, const std::vector<std::string> &options)
    {
        return start(home, "127.0.0.1", port, options, nullptr);
    }

    takenport::takenport(int port)
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if(fd >= 0 && bind(fd, (sockaddr *)&a, sizeof(a)) < 0)
        {
            close(fd);
            // Makes held() false and keeps the destructor from closing the descriptor a second
            // time.
            fd = -1;
        }
    }

    takenport::~takenport()
    {
        if(fd >= 0) close(fd);
    }

    void greeting(rawnet::peer &peer, int port, int &cn, int &protocol, int timeout)
    {
        enum { INITS2C = 1022 };
        cn = protocol = -1;
        peer.connect(port);
        bool greeted = rawnet::pumpuntil([&] { peer.service(); },
            [&] { return peer.first(1, INITS2C) != nullptr || peer.disconnected; }, timeout);
        // A disconnect also ends the pump with true, so it is checked separately before the
        // message is read.
        if(!greeted || peer.disconnected) return;
        rawnet::reader r(peer.first(1, INITS2C)->data);
        if(r.i() != INITS2C) return;
        cn = r.i();
        protocol = r.i();
    }
}
