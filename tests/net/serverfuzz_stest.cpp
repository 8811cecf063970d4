// Hostile peers send 10^5 random packets: random lengths, random and valid
// codes with random fields, records cut short. The server sends them away
// as it must and keeps running, and two well-behaved peers stay connected
// and answered throughout.
#include "nettest.h"
#include "server.h"
#include "gameserver.h"
#include "world.h"
#include "stdoutcapture.h"

#include <deque>
#include <random>
#include <string>

using namespace nettest;
using rawnet::bytes;

namespace
{
    enum { HOSTILEPEERS = 16, PACKETS = 100000, MAXPACKET = 4000 };

    struct generator
    {
        std::mt19937 rng;
        explicit generator(unsigned seed) : rng(seed) {}

        int below(int n) { return int(rng() % uint32_t(n)); }
        int anyint()
        {
            switch(below(6))
            {
                case 0: return below(256) - 128;
                case 1: return below(65536) - 32768;
                case 2: return int(rng());
                case 3: return below(2) ? INT_MAX : INT_MIN;
                case 4: return below(16);
                default: return below(2048);
            }
        }
        std::string anytext()
        {
            std::string s(below(4) ? below(40) : below(6000), 'x');
            for(char &c : s) c = char(1 + below(255));
            return s;
        }

        // One message: mostly of a code the server knows, with fields of
        // the right kinds or not.
        void message(bytes &b, int owncn)
        {
            static const int codes[] = { 4, 5, 26, 28, 41, 42, 50, 91, 37, 38, 39, 40, 43, 44, 45, 46, 6, 22, 1, 82,
                                         1002, 1003, 1007, 1010, 1012, 1017, 1028, 1031, 1034 };
            int code = below(5) ? codes[below(int(sizeof(codes) / sizeof(codes[0])))] : anyint();
            b.i(code);
            switch(code)
            {
                case 4:
                    b.i(below(4) ? owncn : anyint()).raw(uint8_t(below(256)));
                    for(int i = below(12); i > 0; i--) b.u(anyint());
                    break;
                case 5: case 1002: case 1017: b.s(anytext()); break;
                case 50:
                {
                    int n = below(3) ? below(300) : anyint();
                    b.i(anyint()).i(n);
                    for(int i = 0; i < std::min(std::max(n, 0), 600); i++) b.raw(uint8_t(rng()));
                    break;
                }
                default:
                    for(int i = below(18); i > 0; i--) below(6) ? (void)b.i(anyint()) : (void)b.s(anytext());
            }
        }

        bytes packet(int owncn)
        {
            bytes b;
            if(!below(8)) for(int i = below(MAXPACKET); i > 0; i--) b.raw(uint8_t(rng()));
            else for(int i = 1 + below(6); i > 0; i--) message(b, owncn);
            if(b.data.size() > MAXPACKET) b.data.resize(MAXPACKET);
            // Cut inside a message now and then.
            if(!below(6) && !b.data.empty()) b.data.resize(below(int(b.data.size())));
            return b;
        }
    };

    // Every other hostile peer logs in from an address of its own, not
    // this machine's, so that the server gives it no edit rights.
    struct hostile
    {
        std::string address;
        rawnet::peer peer;
        int cn = -1;
        explicit hostile(int i) : address(i % 2 ? "127.0.1." + std::to_string(i) : "127.0.0.1"), peer(address.c_str()) {}
    };
}

TEST_F(hostfixture, TheServerSurvivesAHundredThousandRandomPackets)
{
    maxclients = HOSTILEPEERS + 4;
    rawnet::peer good1, good2;
    int cn1 = join(good1), cn2 = join(good2, { &good1 });
    ASSERT_GE(cn1, 0);
    ASSERT_GE(cn2, 0);
    // Logged in, they are not sent away for idling.
    std::string scenario = enter(good1, { &good2 });
    ASSERT_FALSE(scenario.empty());
    ASSERT_FALSE(enter(good2, { &good1 }).empty());
    std::deque<hostile> hostiles;
    for(int i = 0; i < HOSTILEPEERS; i++) hostiles.emplace_back(i);
    generator gen(20261226);
    int sent = 0, sentaway = 0, pings = 0;
    auto serviceall = [&] {
        serverslice(false, 0);
        good1.service();
        good2.service();
        for(hostile &h : hostiles) h.peer.service();
    };
    // Each connection and sending-away is logged; the log is not wanted here.
    int unanswered = 0;
    capturestdout([&] {
        while(sent < PACKETS)
        {
            for(hostile &h : hostiles)
            {
                if(h.peer.disconnected || !h.peer.server)
                {
                    if(h.peer.disconnected) sentaway++;
                    h.peer.disconnected = h.peer.connected = false;
                    h.peer.received.clear();
                    h.cn = -1;
                    h.peer.connect(port);
                    continue;
                }
                if(h.cn < 0)
                {
                    const rawnet::packet *greeting = h.peer.first(1, INITS2C);
                    if(!greeting) continue;
                    rawnet::reader r(greeting->data);
                    r.i();
                    h.cn = r.i();
                    // In the game, as a client enters it, without waiting for the answers.
                    h.peer.send(1, bytes().i(LOGINREQUEST));
                    h.peer.send(1, bytes().i(ACTIVEENTITIESREQUEST).s(scenario));
                }
                h.peer.send(gen.below(3), gen.packet(h.cn), gen.below(2));
                h.peer.received.clear();
                sent++;
            }
            for(int i = 0; i < 3; i++) serviceall();
            if(sent / 5000 != pings)
            {
                pings = sent / 5000;
                good1.received.clear();
                good1.send(1, bytes().i(PING).i(pings));
                if(!pumpuntil({}, [&] { serviceall(); return good1.first(1, PONG) != nullptr; })) unanswered++;
            }
        }
    });
    EXPECT_EQ(unanswered, 0);
    // The well-behaved peers are still there and answered.
    for(rawnet::peer *p : { &good1, &good2 })
    {
        p->received.clear();
        p->send(1, bytes().i(PING).i(4242));
        EXPECT_TRUE(pumpuntil({}, [&] { serviceall(); return p->first(1, PONG) != nullptr; }));
        EXPECT_FALSE(p->disconnected);
    }
    EXPECT_TRUE(serverhost != nullptr);
    EXPECT_LE(server::clients.length(), maxclients);
    EXPECT_GT(sentaway, 0);
    printf("random packets sent: %d; hostile peers sent away: %d\n", sent, sentaway);
}
