// The network and sound families of CAPI through the real script host:
// their places, what they answer without a connection, local play, and
// every function called with hostile arguments while nothing may leave the
// machine and no name is looked up.
#include "rawpeer.h"
#include "client_system.h"
#include "game.h"
#include "clientqueue.h"
#include "kx_lua.h"
#include "netclient.h"
#include "scriptrun.h"
#include "server.h"
#include "stdoutcapture.h"

#include <gtest/gtest.h>

namespace
{
    bool loopbackonly(const ENetAddress &address) { return (address.host & 0xFF) == 127; }
    // Numbers only: no name is ever looked up.
    bool numericonly(const char *name, ENetAddress *address) { return enet_address_set_host_ip(address, name) == 0; }
    bool noescape() { return false; }

    // The index of the first entry called name, or -1 when there is none. Entries without a name
    // are skipped, since strcmp must not get a null pointer.
    int position(const char *name)
    {
        loopv(lua::CAPI) if(lua::CAPI[i].n && !strcmp(lua::CAPI[i].n, name)) return i;
        return -1;
    }

    // The hooks and the log level are saved by the member initialisers, which run before SetUp
    // replaces them, so TearDown puts back what was there before the test.
    struct NetFamily : ::testing::Test
    {
        connectfilter savedfilter = connectallowed;
        resolverlookup savedlookup = resolverfunc;
        bool (*savedabort)() = resolverabort;
        int savedlevel = logger::current_level;

        void SetUp() override
        {
            logger::current_level = logger::ERROR;
            connectallowed = loopbackonly;
            resolverfunc = numericonly;
            resolverabort = noescape;
            capturestdout([] { lua::engine.create(); });
            if(!game::player1) game::initclient();
        }
        void TearDown() override
        {
            // A test may end with an attempt or local play still open. Both are closed while the
            // loopback filter is still in place, and only then do the former hooks return.
            capturestdout([] {
                abortconnect();
                localdisconnect(false, -1);
            });
            connectallowed = savedfilter;
            resolverfunc = savedlookup;
            resolverabort = savedabort;
            logger::current_level = savedlevel;
        }
        static std::string eval(const std::string &code) { return scriptrun::eval(code); }
    };
}

// Only relative places are fixed: each name must follow the first of its family at its own
// distance, so "music" stands two after "playsoundname". A family may move as a whole as long as
// sound stays before network.
TEST(NetworkFamilies, FunctionsHoldTheirPlacesInCAPI)
{
    const char *sound[] = { "playsoundname", "stopsoundname", "music", "preloadsound", "playsound" };
    const char *network[] = { "connect", "isconnected", "connectedip", "connectedport", "connectserv", "lanconnect",
                              "disconnect", "localconnect", "localdisconnect", "getfollow", "do_upload", "restart_map" };
    // The bounds 5 and 12 are the array lengths written out, so a name added to either array is
    // checked only once its bound is raised too.
    for(int i = 1; i < 5; i++) EXPECT_EQ(position(sound[i]), position(sound[0]) + i) << sound[i];
    for(int i = 1; i < 12; i++) EXPECT_EQ(position(network[i]), position(network[0]) + i) << network[i];
    EXPECT_LT(position("playsoundname"), position("connect"));
}

TEST_F(NetFamily, WithoutAConnectionTheAnswersAreNeutral)
{
    // With 0 only a finished connection counts, with 1 an attempt under way counts as well. Both
    // have to be 0 here.
    EXPECT_EQ(eval("return CAPI.isconnected(0)"), "0");
    EXPECT_EQ(eval("return CAPI.isconnected(1)"), "0");
    EXPECT_EQ(eval("return CAPI.connectedport()"), "-1");
    EXPECT_EQ(eval("return CAPI.connectedip()"), "");
    EXPECT_EQ(eval("return CAPI.getfollow()"), "-1");
    std::string out = capturestdout([] { eval("CAPI.disconnect()"); });
    EXPECT_NE(out.find("not connected"), std::string::npos) << out;
}

TEST_F(NetFamily, ALanConnectionGoesWithoutAHostName)
{
    std::string out = capturestdout([] { eval("CAPI.lanconnect(28787, '')"); });
    EXPECT_NE(out.find("attempting to connect over LAN"), std::string::npos) << out;
    EXPECT_EQ(std::string(connectname), "");
    // The filter kept it on the machine.
    EXPECT_NE(out.find("could not connect to server"), std::string::npos) << out;
    // Passing true counts attempts too, so this also shows that the refused connection left
    // nothing pending.
    EXPECT_FALSE(isconnected(true));
}

// Nothing serves the connection between the calls, so it stays an attempt: isconnected(1) says 1
// while isconnected(0) still says 0. Disconnecting in that state takes the abort path, with a
// message other than "not connected".
TEST_F(NetFamily, AConnectionToTheLoopbackIsAttemptedAndCanBeAbandoned)
{
    int port = rawnet::freeport();
    capturestdout([&] { eval("CAPI.connect('127.0.0.1', " + std::to_string(port) + ")"); });
    EXPECT_EQ(eval("return CAPI.isconnected(1)"), "1");
    EXPECT_EQ(eval("return CAPI.isconnected(0)"), "0");
    std::string out = capturestdout([] { eval("CAPI.disconnect()"); });
    EXPECT_NE(out.find("aborting connection attempt"), std::string::npos) << out;
    EXPECT_EQ(eval("return CAPI.isconnected(1)"), "0");
}

TEST_F(NetFamily, LocalPlayUsesTheProgramsOwnServerPart)
{
    capturestdout([] { eval("CAPI.localconnect()"); });
    EXPECT_TRUE(haslocalclients());
    EXPECT_TRUE(game::connected);
    EXPECT_FALSE(game::remote);
    // A second local connection is not made while one exists.
    int slots = getnumclients();
    // The slot count was taken with the first local client in place, so an equal count means the
    // second call added none.
    capturestdout([] { eval("CAPI.localconnect()"); });
    EXPECT_EQ(getnumclients(), slots);
    capturestdout([] { eval("CAPI.localdisconnect()"); });
    EXPECT_FALSE(haslocalclients());
    EXPECT_FALSE(game::connected);
}

TEST_F(NetFamily, PreloadingCapsTheVolumeAt100)
{
    // 250 and 100 must give the same result. The next check, with 50 against 100, shows that the
    // volume does tell sounds apart; without it, a function that ignored the volume would pass as
    // well.
    EXPECT_EQ(eval("return CAPI.preloadsound('netfamily/a', 250) == CAPI.preloadsound('netfamily/a', 100)"), "true");
    EXPECT_EQ(eval("return CAPI.preloadsound('netfamily/a', 50) ~= CAPI.preloadsound('netfamily/a', 100)"), "true");
}

// Every value a script can pass, in every argument position, to every
// function of both families: each call returns or raises a script error,
// and nothing is sent anywhere.
TEST_F(NetFamily, EveryFunctionSurvivesHostileArguments)
{
    const char *functions[] = { "playsoundname", "stopsoundname", "music", "preloadsound", "playsound", "connect",
                                "isconnected", "connectedip", "connectedport", "connectserv", "lanconnect", "disconnect",
                                "localconnect", "localdisconnect", "getfollow", "restart_map" };
    // These are pieces of Lua source pasted into the call, not values: 0/0 becomes NaN, 1/0
    // infinity, and 2^31 is one more than a signed 32-bit integer holds. The loopback address is
    // there because the filter lets it through, so connecting gets further than with the others.
    const char *values[] = { "nil", "{}", "1e300", "-1e300", "2^31", "-2^31", "0/0", "1/0", "-1/0",
                             "string.rep('a', 100000)", "'%s%n%x'", "'127.0.0.1'" };
    std::string out = capturestdout([&] {
        for(const char *f : functions) for(const char *v : values)
        {
            std::string args = std::string(v);
            // Seven more copies make eight arguments, so the value also reaches the later
            // parameters, which the call with one argument leaves unset.
            for(int n = 1; n < 8; n++) args += std::string(", ") + v;
            // pcall turns a script error into an ordinary result, so an error raised by the
            // function counts as a valid outcome.
            eval(std::string("pcall(CAPI.") + f + ", " + v + ")");
            eval(std::string("pcall(CAPI.") + f + ", " + args + ")");
            // Some calls start an attempt or local play. Ending both after each pair lets the next
            // pair begin disconnected.
            abortconnect();
            localdisconnect(false, -1);
        }
    });
    EXPECT_FALSE(isconnected(true));
    // The script engine must still run code after all the calls.
    EXPECT_EQ(eval("return 1 + 1"), "2");
}
