// Connections that never log in cannot lock players out of a server with
// the default six places: one address holds a few connections at most, a
// connection that does not log in soon is ended, and until it logs in a
// connection takes no player's place, so that a player from elsewhere
// still joins; only a login beyond the places is turned away.
#include "serverflow.h"

#include <chrono>
#include <memory>

using namespace serverflow;

namespace
{
    enum { R_MAXCLIENTS = 7, R_TIMEOUT = 8, PERADDRESS = 3 };

    struct Lockout : demoserver
    {
        // Connections that never log in, each from its address, made again
        // whenever the server ends one.
        struct crowd
        {
            int port;
            std::vector<std::string> addresses;
            std::vector<std::unique_ptr<rawnet::peer>> peers;

            crowd(int port, const std::vector<std::string> &addresses) : port(port), addresses(addresses)
            {
                for(size_t i = 0; i < addresses.size(); i++) peers.emplace_back(connected(i));
            }

            rawnet::peer *connected(size_t i)
            {
                rawnet::peer *p = new rawnet::peer(addresses[i].c_str());
                p->connect(port);
                return p;
            }

            void service()
            {
                for(size_t i = 0; i < peers.size(); i++)
                {
                    peers[i]->service();
                    if(peers[i]->disconnected) peers[i].reset(connected(i));
                }
            }

            int greeted() const
            {
                int n = 0;
                for(auto &p : peers) if(p->first(1, INITS2C)) n++;
                return n;
            }
        };

        // A player from address joins while the crowd goes on, and leaves.
        ::testing::AssertionResult joinsamid(crowd &c, const char *address)
        {
            player p(address);
            p.alongside = [&] { c.service(); };
            ::testing::AssertionResult in = joined(p, port);
            if(p.peer.server && !p.peer.disconnected) enet_peer_disconnect_now(p.peer.server, 0);
            if(in && p.peer.disconnected) return ::testing::AssertionFailure() << "sent away (" << p.peer.reason << ")";
            return in;
        }

        // Keeps the crowd going for ms milliseconds.
        static void wait(crowd &c, int ms) { rawnet::pumpuntil([&] { c.service(); }, [] { return false; }, ms); }
    };

    typedef std::chrono::steady_clock testclock;

    // The first attempt past the limit hears why it is turned away; the
    // address's attempts right after it are not even answered.
    TEST_F(Lockout, AnAddressHoldsAFewConnectionsAndTheOthersAreTurnedAway)
    {
        std::vector<std::unique_ptr<rawnet::peer>> peers;
        for(int i = 0; i < PERADDRESS + 2; i++)
        {
            SCOPED_TRACE(i);
            peers.emplace_back(new rawnet::peer("127.0.0.2"));
            int cn = -1, protocol = -1;
            serverprocess::greeting(*peers.back(), port, cn, protocol, i <= PERADDRESS ? 5000 : 1000);
            if(i < PERADDRESS) { EXPECT_GE(cn, 0); }
            else if(i == PERADDRESS)
            {
                EXPECT_TRUE(peers.back()->disconnected);
                EXPECT_EQ(peers.back()->reason, uint32_t(R_MAXCLIENTS));
            }
            else
            {
                EXPECT_EQ(cn, -1);
                EXPECT_FALSE(peers.back()->connected);
            }
        }
        player elsewhere("127.0.0.3"), here;
        EXPECT_TRUE(joined(elsewhere, port)) << output();
        EXPECT_TRUE(joined(here, port)) << output();
    }

    // The attack as it was found: 300 connections from one address that
    // never log in, made again whenever one ends.
    TEST_F(Lockout, ThreeHundredConnectionsFromOneAddressLeaveRoomForAPlayer)
    {
        std::vector<std::unique_ptr<rawnet::peer>> attack;
        for(int i = 0; i < 300; i++)
        {
            attack.emplace_back(new rawnet::peer("127.0.0.2"));
            attack.back()->connect(port);
        }
        auto service = [&] {
            for(auto &p : attack)
            {
                p->service();
                if(p->disconnected)
                {
                    p.reset(new rawnet::peer("127.0.0.2"));
                    p->connect(port);
                }
            }
        };
        rawnet::pumpuntil(service, [] { return false; }, 500);
        player good("127.0.0.3");
        good.peer.connect(port);
        bool greeted = rawnet::pumpuntil([&] { service(); good.peer.service(); },
            [&] { return good.peer.first(1, INITS2C) != nullptr || good.peer.disconnected; }, 10000);
        ASSERT_TRUE(greeted && !good.peer.disconnected) << output();
        EXPECT_TRUE(good.login());
    }

    // The server ends a connection that has not logged in within five
    // seconds; one that logged in stays.
    TEST_F(Lockout, AConnectionThatDoesNotLogInIsEnded)
    {
        player idle("127.0.0.2"), playing("127.0.0.2");
        ASSERT_TRUE(idle.connect(port));
        ASSERT_TRUE(joined(playing, port));
        rawnet::pumpuntil([&] { idle.peer.service(); playing.peer.service(); }, [&] { return idle.peer.disconnected; }, 10000);
        EXPECT_TRUE(idle.peer.disconnected);
        EXPECT_EQ(idle.peer.reason, uint32_t(R_TIMEOUT));
        EXPECT_FALSE(playing.peer.disconnected);
        EXPECT_NE(output().find("did not log in within 5 seconds; disconnected"), std::string::npos) << output();
    }

    // As it was found: three connections from each of two addresses, within
    // what an address may hold, made again as soon as they end, refused
    // every join of a third address over seven seconds and a half.
    TEST_F(Lockout, SixIdleConnectionsFromTwoAddressesLeaveThePlacesToPlayers)
    {
        crowd idle(port, { "127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3", "127.0.0.3" });
        ASSERT_TRUE(rawnet::pumpuntil([&] { idle.service(); }, [&] { return idle.greeted() == 6; }, 10000)) << output();
        auto begun = testclock::now();
        for(int join = 0; join < 5; join++)
        {
            SCOPED_TRACE(join);
            EXPECT_TRUE(joinsamid(idle, "127.0.0.4")) << output();
            wait(idle, int(1500 - std::chrono::duration_cast<std::chrono::milliseconds>(testclock::now() - begun).count() % 1500));
        }
        EXPECT_GE(testclock::now() - begun, std::chrono::milliseconds(7000)) << "the crowd was made again meanwhile";
    }

    // 300 such connections from 49 addresses fill every peer the server
    // has for connections that have not logged in; the oldest of the
    // addresses that hold the most of them make room, so a newcomer from
    // an address of its own gets in and logs in, at any time.
    TEST_F(Lockout, ThreeHundredIdleConnectionsFromManyAddressesDoNotKeepAPlayerOut)
    {
        std::vector<std::string> addresses;
        for(int i = 0; i < 300; i++) addresses.push_back("127.0.0." + std::to_string(2 + i % 49));
        crowd idle(port, addresses);
        auto begun = testclock::now();
        for(int at : { 2000, 4000, 8000 })
        {
            SCOPED_TRACE(at);
            int left = at - int(std::chrono::duration_cast<std::chrono::milliseconds>(testclock::now() - begun).count());
            if(left > 0) wait(idle, left);
            EXPECT_TRUE(joinsamid(idle, "127.0.0.51")) << output();
        }
    }

    // As it was found: 300 such connections from this machine itself, which
    // may hold any number of them, took the whole pool, each of them made
    // again as soon as it was pushed out; every new player of the machine
    // was pushed out in turn within 10 ms, before it could log in. Players
    // from this machine and from elsewhere get in and stay.
    TEST_F(Lockout, ThreeHundredIdleConnectionsFromThisMachineDoNotKeepItsPlayersOut)
    {
        crowd idle(port, std::vector<std::string>(300, "127.0.0.1"));
        wait(idle, 1000);
        for(const char *address : { "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.1", "127.0.0.2" })
        {
            SCOPED_TRACE(address);
            player p(address);
            p.alongside = [&] { idle.service(); };
            EXPECT_TRUE(joined(p, port)) << output();
            p.pump(300);
            EXPECT_FALSE(p.peer.disconnected) << "sent away (" << p.peer.reason << ")";
            if(p.peer.server && !p.peer.disconnected) enet_peer_disconnect_now(p.peer.server, 0);
        }
    }

    // A login beyond the places is turned away with the reason; the player
    // who holds the place stays.
    TEST(LockoutPlaces, ALoginBeyondThePlacesIsToldTheServerIsFull)
    {
        testserver server;
        ASSERT_TRUE(server.start("base/demo.tar.gz", { "-c1" }));
        player first("127.0.0.2"), second("127.0.0.3");
        ASSERT_TRUE(joined(first, server.port)) << server.output();
        ASSERT_TRUE(second.connect(server.port)) << "a connection takes no place: " << server.output();
        second.alongside = [&] { first.peer.service(); };
        second.send(rawnet::bytes().i(LOGINREQUEST));
        EXPECT_FALSE(second.waitfor(LOGINRESPONSE));
        EXPECT_TRUE(second.peer.disconnected);
        EXPECT_EQ(second.peer.reason, uint32_t(R_MAXCLIENTS));
        EXPECT_FALSE(first.peer.disconnected);
        EXPECT_NE(server.output().find("all 1 places are taken; refused"), std::string::npos) << server.output();
    }
}
