// The host-name resolver through its replaceable lookup: no real name is ever
// looked up. A lookup that answers, one that fails, one abandoned with
// Escape, one that runs past the limit, and the threads that serve the
// queue after a thread was given up on.
#include "netclient.h"
#include "stdoutcapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
    std::atomic<int> lookups(0);
    std::atomic<bool> release(false);

    bool instant(const char *name, ENetAddress *address)
    {
        lookups++;
        if(strcmp(name, "server.example")) return false;
        address->host = 0x0100007F;
        return true;
    }

    // Hangs, as a lookup of a name whose servers never answer would, until
    // the test lets it go.
    bool hanging(const char *name, ENetAddress *address)
    {
        lookups++;
        while(!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        address->host = 0x0200007F;
        return true;
    }

    int polls = 0;
    bool escapeatsecondpoll() { return ++polls >= 2; }
    bool noescape() { return false; }

    int elapsedms(std::chrono::steady_clock::time_point start)
    {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    }

    struct Resolver : ::testing::Test
    {
        resolverlookup savedlookup = resolverfunc;
        bool (*savedabort)() = resolverabort;

        void SetUp() override
        {
            lookups = 0;
            release = false;
            polls = 0;
            resolverabort = noescape;
        }
        void TearDown() override
        {
            release = true;
            resolverfunc = savedlookup;
            resolverabort = savedabort;
        }
    };
}

TEST_F(Resolver, ANameThatResolvesGivesItsHostAndKeepsThePort)
{
    resolverfunc = instant;
    ENetAddress address = { 0, 4321 };
    EXPECT_TRUE(resolverwait("server.example", &address));
    EXPECT_EQ(address.host, 0x0100007Fu);
    EXPECT_EQ(address.port, 4321);
}

TEST_F(Resolver, AFailedLookupIsAFailureNotAnAddress)
{
    resolverfunc = instant;
    ENetAddress address = { 0x0A0A0A0A, 4321 };
    EXPECT_FALSE(resolverwait("unknown.example", &address));
    EXPECT_EQ(address.host, 0x0A0A0A0Au);
    EXPECT_EQ(lookups, 1);
}

TEST_F(Resolver, EscapeEndsTheWaitAtAPollAndAnotherThreadServesTheQueue)
{
    resolverfunc = hanging;
    resolverabort = escapeatsecondpoll;
    int abandoned = resolverabandoned();
    ENetAddress address = { 0, 1 };
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(resolverwait("hanging.example", &address));
    // Two polls of 250 ms, far from the 3-second limit.
    EXPECT_LT(elapsedms(start), 1500);
    EXPECT_EQ(polls, 2);
    EXPECT_EQ(resolverabandoned(), abandoned + 1);
    // The hanging thread is left alone; the others answer.
    resolverfunc = instant;
    EXPECT_TRUE(resolverwait("server.example", &address));
    EXPECT_TRUE(resolverwait("server.example", &address));
    release = true;
    // The abandoned thread finishes on its own copy of the name, and its
    // answer is never taken for another lookup's.
    for(int i = 0; i < 200 && resolverabandoned() > abandoned; i++) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(resolverabandoned(), abandoned);
    address.host = 0;
    EXPECT_TRUE(resolverwait("server.example", &address));
    EXPECT_EQ(address.host, 0x0100007Fu);
}

TEST_F(Resolver, ALookupPastTheLimitIsGivenUp)
{
    resolverfunc = hanging;
    ENetAddress address = { 0, 1 };
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(resolverwait("slow.example", &address));
    int elapsed = elapsedms(start);
    EXPECT_GE(elapsed, 3000);
    EXPECT_LT(elapsed, 6000);
    EXPECT_EQ(address.host, 0u);
}

TEST_F(Resolver, ANameThatDoesNotResolveIsReportedByTheConnection)
{
    resolverfunc = instant;
    std::string out = capturestdout([] { connectserv("unknown.example", 28787, ""); });
    EXPECT_FALSE(isconnected(true));
    EXPECT_NE(out.find("could not resolve server unknown.example"), std::string::npos) << out;
}
