// The client in the test's process logged in as a user's client logs in:
// to a server program of the test's own on 127.0.0.1, with the shipped
// script library. The server's own rights decision for a player of this
// machine makes it an administrator, its entity comes from the server,
// and edit mode is entered as the E key enters it.
#ifndef KORVEX_TEST_PLAYERLOGIN_H
#define KORVEX_TEST_PLAYERLOGIN_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport.h"

namespace playerlogin
{
    struct session
    {
        testsupport::tempdir home;
        int port = -1;
        // Where the server listens and the client connects, the server's
        // options beyond its map, its command line run under wrap's (a
        // lossy host's), and its map's script.
        std::string address = "127.0.0.1";
        std::vector<std::string> options;
        std::function<std::vector<std::string>(const std::vector<std::string> &)> wrap;
        std::string mapscript = "-- nothing to set up\n";
        std::unique_ptr<testsupport::running> server;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        // What the client printed in its frames.
        std::string output;

        // Starts the server on an empty 1024 world (solid below z = 512)
        // and logs in; true once the player has its entity and its rights.
        bool login();
        // The server on a free port; true once it is ready.
        bool startserver();
        // Logs in to the server started, reached at to:toport (a relay's,
        // say), as login does.
        bool join(const std::string &to, int toport);
        // Disconnects and stops the server; the destructor does it too.
        void logout();
        ~session() { logout(); }

        // One client frame: the clock follows real time as the main
        // loop's does, and the network is read and sent.
        void frame();
        bool frameuntil(const std::function<bool()> &done, int timeout = 30000);

        // What the E key runs; whether edit mode is then on.
        bool edittoggle();
    };
}

#endif
