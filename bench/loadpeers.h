// Peers that load a server: each of them connects to 127.0.0.1, learns its
// client number from the greeting and then sends a position record 30
// times a second. With login set they first log in and take the current
// scenario's entities, as a player does (a server relays the positions of
// such players only). The first peer is the probe: its records carry a
// sequence number in their y coordinate and go out at random times, 34 to
// 68 ms apart, so that they meet the server's 33 ms grid at every phase and
// none replaces another; the peers after it (the receivers) read the
// positions relayed to them, and the time from the probe's send to a
// receiver's receipt of that record is the relay latency. The probe and
// the receivers run on a thread of their own, so that the load of the
// others does not delay their clocks.
#ifndef KORVEX_BENCH_LOADPEERS_H
#define KORVEX_BENCH_LOADPEERS_H

#include "cube.h"
#include "gamecodes.h"
#include "packetbuf.h"

#include <enet/enet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace loadpeers
{
    enum { RATE = 30, SEQUENCES = 1024 };
    // The probe's records are this far apart at the least, and at most twice
    // as far (milliseconds): more than a period of the server's.
    enum { PROBESPACING_MS = 34 };
    // The typed messages of a player's way in.
    enum { GREETING = 1022, LOGINREQUEST = 1003, REQUESTCURRENTSCENARIO = 1007, CURRENTSCENARIO = 1008,
           ACTIVEENTITIESREQUEST = 1017, ALLENTITIESSENT = 1016 };

    typedef std::chrono::steady_clock clock;

    inline void sendmessage(ENetPeer *peer, const std::function<void(ucharbuf &)> &fill)
    {
        uchar buf[512];
        ucharbuf p(buf, sizeof(buf));
        fill(p);
        enet_peer_send(peer, CHAN_MESSAGES, enet_packet_create(buf, p.length(), ENET_PACKET_FLAG_RELIABLE));
    }

    // A player's way in, one answer at a time (every typed message from the
    // server is a packet of its own, code first): the greeting gives the
    // client number; with login the player logs in, asks for the scenario
    // and takes its entities. True once the player may send its positions.
    inline bool wayin(ENetPeer *peer, ucharbuf &p, int code, int &cn, bool login)
    {
        switch(code)
        {
            case GREETING:
                cn = getint(p);
                if(login) sendmessage(peer, [](ucharbuf &q) { putint(q, LOGINREQUEST); putint(q, REQUESTCURRENTSCENARIO); });
                return !login;
            case CURRENTSCENARIO:
            {
                char map[MAXSTRLEN], scenario[MAXSTRLEN];
                getstring(map, p, sizeof(map));
                getstring(scenario, p, sizeof(scenario));
                if(login) sendmessage(peer, [&](ucharbuf &q) { putint(q, ACTIVEENTITIESREQUEST); sendstring(scenario, q); });
                return false;
            }
            case ALLENTITIESSENT: return login;
            default: return false;
        }
    }

    struct peers
    {
        std::atomic<bool> stop { false };
        // Probes are only timed once this is set (after the warm-up).
        std::atomic<bool> probing { true };
        int port, count;
        bool login = false;
        int receivers = 1;
        // Peers that send (greeted, or in the game with login).
        std::atomic<int> joined { 0 };
        // Milliseconds from a probe record's send to its relayed receipt, at
        // any receiver; and the probe records sent while probing.
        std::vector<double> latencies;
        long probes = 0;

        peers(int port, int count) : port(port), count(count) {}

        // Receipts the receivers should have had of the probes.
        long expected() const { return probes * std::min(receivers, count - 1); }

        // The first peer and the receivers connect and join before the
        // others, so that they hold the first client numbers.
        void run()
        {
            int timed = std::min(count, receivers + 1);
            std::thread first([&] { serve(0, timed); });
            while(joined < timed && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            serve(timed, count);
            first.join();
        }

    private:
        struct one
        {
            ENetHost *host;
            ENetPeer *peer;
            int cn = -1;
            bool sending = false;
        };

        std::mutex lock;
        std::vector<clock::time_point> sent = std::vector<clock::time_point>(SEQUENCES);
        // Per receiver, the probe sequences it still waits for.
        std::vector<std::vector<char>> pending;
        std::atomic<int> probecn { -1 };

        void greeted(one &o, ucharbuf &p, int code)
        {
            if(o.sending || !wayin(o.peer, p, code, o.cn, login)) return;
            o.sending = true;
            joined++;
        }

        void serve(int first, int last)
        {
            std::vector<one> all;
            ENetAddress address = { 0, enet_uint16(port) };
            enet_address_set_host_ip(&address, "127.0.0.1");
            for(int i = first; i < last; i++)
            {
                ENetHost *h = enet_host_create(nullptr, 1, NUMCHANNELS, 0, 0);
                all.push_back({ h, enet_host_connect(h, &address, NUMCHANNELS, 0) });
            }
            if(!first)
            {
                std::lock_guard<std::mutex> hold(lock);
                pending.assign(std::max(last - 1, 0), std::vector<char>(SEQUENCES, 0));
            }
            const auto period = std::chrono::microseconds(1000000 / RATE);
            auto next = clock::now(), nextprobe = next;
            // The probe goes out at random times, so that its records meet
            // the server's grid at every phase, but never two within one of
            // the server's periods (the later would replace the earlier).
            std::mt19937 rng(unsigned(port) * 7919u);
            std::uniform_int_distribution<int> spacing(PROBESPACING_MS * 1000, 2 * PROBESPACING_MS * 1000);
            int tick = 0, probetick = 0;
            while(!stop)
            {
                for(size_t i = 0; i < all.size(); i++)
                {
                    one &o = all[i];
                    int index = first + int(i);
                    ENetEvent ev;
                    while(enet_host_service(o.host, &ev, 0) > 0) if(ev.type == ENET_EVENT_TYPE_RECEIVE)
                    {
                        ucharbuf p(ev.packet->data, ev.packet->dataLength);
                        if(ev.channelID == CHAN_MESSAGES) greeted(o, p, getint(p));
                        else if(!first && index > 0 && ev.channelID == CHAN_POSITIONS && probecn >= 0) probed(p, index - 1);
                        enet_packet_destroy(ev.packet);
                    }
                }
                if(clock::now() >= next)
                {
                    next += period;
                    tick++;
                    for(size_t i = first ? 0 : 1; i < all.size(); i++) if(all[i].sending) send(all[i].peer, all[i].cn, tick, tick % 64);
                }
                if(!first && all[0].sending && clock::now() >= nextprobe)
                {
                    nextprobe = clock::now() + std::chrono::microseconds(spacing(rng));
                    int seq = ++probetick % SEQUENCES;
                    probecn = all[0].cn;
                    if(probing)
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        sent[seq] = clock::now();
                        for(std::vector<char> &r : pending) r[seq] = 1;
                        probes++;
                    }
                    send(all[0].peer, all[0].cn, probetick, seq);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for(one &o : all) enet_host_destroy(o.host);
        }

    public:
        // Position, yaw, pitch, roll, velocity and misc; no falling. The y
        // coordinate is 512 + mark cells.
        static void send(ENetPeer *peer, int cn, int tick, int mark)
        {
            uchar buf[64];
            ucharbuf p(buf, sizeof(buf));
            putint(p, N_POS);
            putint(p, cn);
            p.put(uchar(0x5F));
            putuint(p, 16 * (512 + cn));
            putuint(p, 16 * (512 + mark));
            putuint(p, 16 * 520);
            p.put(uchar(tick));
            p.put(uchar(128));
            p.put(uchar(128));
            loopk(3) putint(p, k);
            p.put(uchar(0x25));
            enet_peer_send(peer, CHAN_POSITIONS, enet_packet_create(buf, p.length(), 0));
            enet_host_flush(peer->host);
        }

    private:
        // The relayed records, in the layout send() gives them.
        void probed(ucharbuf &p, int receiver)
        {
            while(p.remaining() > 0)
            {
                if(getint(p) != N_POS) return;
                int cn = getint(p);
                p.get();
                getuint(p);
                int y = getuint(p) / 16 - 512;
                getuint(p);
                loopk(3) p.get();
                loopk(3) getint(p);
                p.get();
                if(p.overread()) return;
                if(cn != probecn || y < 0 || y >= SEQUENCES) continue;
                std::lock_guard<std::mutex> hold(lock);
                if(receiver >= int(pending.size()) || !pending[receiver][y]) continue;
                pending[receiver][y] = 0;
                latencies.push_back(std::chrono::duration<double, std::milli>(clock::now() - sent[y]).count());
            }
        }
    };
}

#endif
