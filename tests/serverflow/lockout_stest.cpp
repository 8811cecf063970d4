// One address cannot lock everyone out of a server with the default six
// places: it holds a few connections at most, and a connection that does
// not log in soon is ended, so that a player from elsewhere still joins.
#include "serverflow.h"

#include <memory>

using namespace serverflow;

namespace
{
    enum { R_MAXCLIENTS = 7, R_TIMEOUT = 8, PERADDRESS = 3 };

    struct Lockout : demoserver {};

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
}
