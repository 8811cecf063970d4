// Helpers for the client shell's tests: a fresh script state, Lua text run
// through it, console lines, and the real client program.
#ifndef KORVEX_TEST_CLIENTTEST_H
#define KORVEX_TEST_CLIENTTEST_H

#include "kx_lua.h"
#include "stdoutcapture.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace clienttest
{
    // Makes the script state anew (the core library included) and empties
    // the key map and the console.
    void freshscripts();
    // Runs a chunk; returns its first result through tostring, or
    // "error: ..." when it failed.
    std::string eval(const std::string &code);
    // The console lines, newest first.
    std::vector<std::string> consolelines();
    bool consolehas(const std::string &text);

    // Chat lines the client sent, in order: the tests play the game
    // module that would send them to the server.
    extern std::vector<std::string> chatlines;

    // Runs the client program with a home directory and more arguments.
    testsupport::runresult runclient(const std::string &home, const std::vector<std::string> &args, int timeout = 60);
    // A start-up script in dir that runs body and quits.
    std::string quitscript(const std::string &dir, const std::string &body);

    // The client program left running, for tests that act on it from
    // outside while it runs frames.
    struct runningclient : testsupport::running
    {
        runningclient(const std::string &home, const std::vector<std::string> &args);
    };
}

#endif
