// Peers that load a server: each of them connects to 127.0.0.1, learns its
// client number from the greeting and then sends a position record 30
// times a second, all on a thread of their own. The first peer's records
// carry a sequence number in their y coordinate, and the second peer reads
// the positions the server relays to it: the time from the first peer's
// send to the second's receipt of that record is the relay latency.
#ifndef KORVEX_BENCH_LOADPEERS_H
#define KORVEX_BENCH_LOADPEERS_H

#include "cube.h"
#include "gamecodes.h"
#include "packetbuf.h"

#include <enet/enet.h>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace loadpeers
{
    enum { RATE = 30, GREETING = 1022, SEQUENCES = 1024 };

    typedef std::chrono::steady_clock clock;

    struct peers
    {
        std::atomic<bool> stop { false };
        // Probes are only timed once this is set (after the warm-up).
        std::atomic<bool> probing { true };
        int port, count;
        // Milliseconds from a probe record's send to its relayed receipt.
        std::vector<double> latencies;

        peers(int port, int count) : port(port), count(count) {}

        void run()
        {
            struct one { ENetHost *host; ENetPeer *peer; int cn; };
            std::vector<one> all;
            ENetAddress address = { 0, enet_uint16(port) };
            enet_address_set_host_ip(&address, "127.0.0.1");
            for(int i = 0; i < count; i++)
            {
                ENetHost *h = enet_host_create(nullptr, 1, NUMCHANNELS, 0, 0);
                all.push_back({ h, enet_host_connect(h, &address, NUMCHANNELS, 0), -1 });
            }
            std::vector<clock::time_point> sent(SEQUENCES);
            std::vector<bool> pending(SEQUENCES, false);
            auto next = clock::now();
            int tick = 0;
            while(!stop)
            {
                for(size_t i = 0; i < all.size(); i++)
                {
                    one &o = all[i];
                    ENetEvent ev;
                    while(enet_host_service(o.host, &ev, 0) > 0) if(ev.type == ENET_EVENT_TYPE_RECEIVE)
                    {
                        ucharbuf p(ev.packet->data, ev.packet->dataLength);
                        if(ev.channelID == CHAN_MESSAGES && getint(p) == GREETING) o.cn = getint(p);
                        else if(i == 1 && ev.channelID == CHAN_POSITIONS && all[0].cn >= 0)
                            probed(p, all[0].cn, sent, pending);
                        enet_packet_destroy(ev.packet);
                    }
                }
                if(clock::now() >= next)
                {
                    next += std::chrono::milliseconds(1000 / RATE);
                    tick++;
                    for(size_t i = 0; i < all.size(); i++) if(all[i].cn >= 0)
                    {
                        int seq = tick % SEQUENCES;
                        if(i == 0 && probing)
                        {
                            sent[seq] = clock::now();
                            pending[seq] = true;
                        }
                        send(all[i].peer, all[i].cn, tick, i == 0 ? seq : tick % 64);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for(one &o : all) enet_host_destroy(o.host);
        }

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

        // The relayed records, in the layout send() gives them.
        void probed(ucharbuf &p, int probe, std::vector<clock::time_point> &sent, std::vector<bool> &pending)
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
                if(cn != probe || y < 0 || y >= SEQUENCES || !pending[y]) continue;
                pending[y] = false;
                latencies.push_back(std::chrono::duration<double, std::milli>(clock::now() - sent[y]).count());
            }
        }
    };
}

#endif
