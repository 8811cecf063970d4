// The server host and game server running inside the test on 127.0.0.1,
// served by the test between the steps of its own peers.
#ifndef KORVEX_TEST_NETTEST_H
#define KORVEX_TEST_NETTEST_H

#include "rawpeer.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>

namespace nettest
{
    // The codes and reasons as the byte layout has them.
    enum
    {
        POS = 4, TEXT = 5, MAPVOTE = 22, PING = 26, PONG = 27, CLIENTPING = 28, SERVINFO = 1, EDITF = 37,
        CLIPBOARD = 50, CLIENTBLOCK = 82, FROMAI = 91, INITS2C = 1022, LOGINREQUEST = 1003, LOGINRESPONSE = 1005,
        REQUESTCURRENTSCENARIO = 1007, NOTIFYABOUTCURRENTSCENARIO = 1008, ALLACTIVEENTITIESSENT = 1016,
        ACTIVEENTITIESREQUEST = 1017
    };
    enum { R_EOP = 1, R_CN = 2, R_TAGT = 4, R_MAXCLIENTS = 7, R_OVERFLOW = 9 };

    struct hostfixture : ::testing::Test
    {
        int port = 0, savedmaxclients = 0, savedlevel = 0;
        bool maprunning = false;
        testsupport::tempdir home;

        void SetUp() override;
        void TearDown() override;

        // One service of the server and of each peer.
        void pump(std::initializer_list<rawnet::peer *> peers);
        bool pumpuntil(std::initializer_list<rawnet::peer *> peers, const std::function<bool()> &done, int timeout = 3000);
        // Connects a peer and waits for its greeting; its client number.
        int join(rawnet::peer &p, std::initializer_list<rawnet::peer *> others = {});
        // What a user's client does once greeted: it logs in, asks for the
        // current scenario and for the scenario's entities. The server then
        // gives the player a body and relays the others' data to it. The
        // map starts first when the test has not started one. The
        // scenario's code, or empty when a step went unanswered.
        std::string enter(rawnet::peer &p, std::initializer_list<rawnet::peer *> others = {});
        // A map started on the server as the server program starts one, from
        // the fixture's home and with the shipped script library; it runs
        // until the program ends, as a server's map does.
        void runmap();
        // The login a greeted client sends, until the server answers it.
        // From 127.0.0.1 the server makes the player its administrator; a
        // peer bound to another loopback address logs in without rights.
        bool login(rawnet::peer &p, std::initializer_list<rawnet::peer *> others = {});
        // Sends b to the server from p and serves every peer until p holds
        // a packet starting with code (true) or the server sent p away.
        bool ask(rawnet::peer &p, const rawnet::bytes &b, int code, std::initializer_list<rawnet::peer *> others = {});
    };
}

#endif
