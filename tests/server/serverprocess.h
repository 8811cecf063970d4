// A server process for the tests: a small world saved into a home of the
// test's own, and the server program started on it with a free port.
#ifndef KORVEX_TEST_SERVERPROCESS_H
#define KORVEX_TEST_SERVERPROCESS_H

#include <functional>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport.h"
#include "rawpeer.h"

namespace serverprocess
{
    // Saves an empty world of the given name into home/data/base/NAME/, or
    // the world that build makes.
    bool makemap(const std::string &home, const std::string &name, const std::function<void()> &build = nullptr);

    // Waits until the file exists (true) or timeout seconds pass.
    bool waitforfile(const std::string &path, int timeout);

    // The server program on port with the options given after the port.
    std::unique_ptr<testsupport::running> start(const std::string &home, int port, const std::vector<std::string> &options);
    // The same listening on address, its command line run under that of
    // wrap (a lossy host's run).
    std::unique_ptr<testsupport::running> start(const std::string &home, const std::string &address, int port,
        const std::vector<std::string> &options,
        const std::function<std::vector<std::string>(const std::vector<std::string> &)> &wrap);

    // The processor time (user and system, seconds) a process has used; -1
    // when it cannot be read.
    double cputime(int pid);

    // Another program's UDP socket on 127.0.0.1:port while it lives.
    struct takenport
    {
        int fd = -1;
        explicit takenport(int port);
        ~takenport();
        takenport(const takenport &) = delete;
        takenport &operator=(const takenport &) = delete;
        bool held() const { return fd >= 0; }
    };

    // Connects peer to the server on port and waits for its greeting; the
    // client number and protocol it sent, or -1s.
    void greeting(rawnet::peer &peer, int port, int &cn, int &protocol, int timeout = 5000);
}

#endif
