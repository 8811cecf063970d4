// How a connection ends, through real server programs: a server stopped
// in order says so, and what the client queued for it in the frame it went
// away (a held key's edit, a chat line) never reaches the next server.
#include "playerlogin.h"

#include "clientsession.h"
#include "gamecodes.h"
#include "gameprotocol.h"
#include "netclient.h"
#include "scriptrun.h"

#include <gtest/gtest.h>
#include <csignal>

namespace
{
    bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

    TEST(ConnectionEnd, WhatWasQueuedForAStoppedServerNeverReachesTheNext)
    {
        playerlogin::session first;
        ASSERT_TRUE(first.login()) << first.output;
        ASSERT_TRUE(first.edittoggle());
        // The server stops in order and its notice is on its way; this
        // client has not read it when the key's edit and the chat line of
        // its frame are queued.
        ASSERT_EQ(first.server->stop(SIGTERM, 30), 0) << first.server->output;
        scriptrun::output("CAPI.editing_createcube(0, 0, 512, 64)");
        char line[] = "a line for the old server";
        game::sendchat(line);
        ASSERT_TRUE(first.frameuntil([] { return !isconnected(); }, 10000)) << first.output;
        EXPECT_TRUE(has(first.output, "the server is stopping, disconnecting ...")) << first.output;
        EXPECT_FALSE(has(first.output, "server network error")) << first.output;

        playerlogin::session next;
        next.options = { "-gINFO" };
        ASSERT_TRUE(next.login()) << next.output << next.server->output;
        next.frameuntil([] { return false; }, 500);
        next.server->pump();
        const std::string &log = next.server->output;
        EXPECT_FALSE(has(log, "has no edit rights")) << log;
        EXPECT_FALSE(has(log, "Server: Parsing a message of type " + std::to_string(N_TEXT) + "\r\n")) << log;
        // What the next server got first is the login's.
        EXPECT_FALSE(has(log, "Server: Parsing a message of type " + std::to_string(N_EDITF) + "\r\n")) << log;
    }
}
