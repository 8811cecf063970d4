// Peers that load a server: each of them connects to 127.0.0.1, learns its
// client number from the greeting and then sends a position record 30
// times a second. With login set they first log in and take the current
// scenario's entities, as a player does (a server relays the positions of
// such players only). The first peers (the probe and its receivers) are
// timed: each of them sends records that carry a sequence number in their y
// coordinate, at random times 34 to 68 ms apart, so that they meet the
// server's 33 ms grid at every phase and none replaces another; each reads
// the positions relayed to it, and the time from a record's send to its
// receipt by another timed peer is the relay latency. All the timed peers
// send such records, not the first alone: the receipts of one record at
// several receivers come with the same world state and sample the grid's
// phase once, so it is the number of records sent that makes a sample. The
// timed peers run on a thread of their own, so that the load of the others
// does not delay their clocks.
#ifndef KORVEX_BENCH_LOADPEERS_H
#define KORVEX_BENCH_LOADPEERS_H

#include "cube.h"
#include "gamecodes.h"
#include "packetbuf.h"

#include <enet/enet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace loadpeers
{
    enum { RATE = 30, SEQUENCES = 1024, ARRIVING = 16 };
    // A timed peer's records are this far apart at the least, and at most
    // twice as far (milliseconds): more than a period of the server's.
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
        // Milliseconds from a timed record's send to its relayed receipt, at
        // any other timed peer; and the timed records sent while probing.
        std::vector<double> latencies;
        long probes = 0;

        peers(int port, int count) : port(port), count(count) {}

        // The peers that send and receive timed records.
        int timed() const { return std::min(count, receivers + 1); }
        // Receipts the timed peers should have had of each other's records.
        long expected() const { return probes * (timed() - 1); }

        // The timed peers connect and join before the others, so that they
        // hold the first client numbers.
        void run()
        {
            int timed = this->timed();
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
        // Per timed peer, when each of its sequences went out.
        std::vector<std::vector<clock::time_point>> sent;
        // Per timed peer and sender, the sequences it still waits for.
        std::vector<std::vector<std::vector<char>>> pending;
        // The timed peers' client numbers, -1 until greeted.
        std::vector<int> timedcns;

        void greeted(one &o, ucharbuf &p, int code)
        {
            if(o.sending || !wayin(o.peer, p, code, o.cn, login)) return;
            o.sending = true;
            joined++;
        }

        // Players arrive a few at a time, as a crowd does: a peer connects
        // while fewer than ARRIVING of its thread are on their way in (a
        // server keeps only so many connections that have not logged in,
        // and makes room for a newcomer by ending the oldest).
        static void arrive(std::vector<one> &all, const ENetAddress &address)
        {
            int arriving = 0;
            for(one &o : all)
            {
                if(o.peer && !o.sending && o.peer->state != ENET_PEER_STATE_DISCONNECTED && o.peer->state != ENET_PEER_STATE_ZOMBIE) arriving++;
                else if(!o.peer && arriving < ARRIVING)
                {
                    o.peer = enet_host_connect(o.host, &address, NUMCHANNELS, 0);
                    arriving++;
                }
            }
        }

        void serve(int first, int last)
        {
            std::vector<one> all;
            ENetAddress address = { 0, enet_uint16(port) };
            enet_address_set_host_ip(&address, "127.0.0.1");
            for(int i = first; i < last; i++) all.push_back({ enet_host_create(nullptr, 1, NUMCHANNELS, 0, 0), nullptr });
            if(!first)
            {
                std::lock_guard<std::mutex> hold(lock);
                sent.assign(last, std::vector<clock::time_point>(SEQUENCES));
                pending.assign(last, std::vector<std::vector<char>>(last, std::vector<char>(SEQUENCES, 0)));
                timedcns.assign(last, -1);
            }
            const auto period = std::chrono::microseconds(1000000 / RATE);
            auto next = clock::now();
            // Timed records go out at random times, so that they meet the
            // server's grid at every phase, but never two of one peer within
            // one of the server's periods (the later would replace the
            // earlier).
            std::mt19937 rng(unsigned(port) * 7919u);
            std::uniform_int_distribution<int> spacing(PROBESPACING_MS * 1000, 2 * PROBESPACING_MS * 1000);
            std::vector<clock::time_point> nextprobe(all.size(), next);
            std::vector<int> probetick(all.size(), 0);
            int tick = 0;
            while(!stop)
            {
                arrive(all, address);
                for(size_t i = 0; i < all.size(); i++)
                {
                    one &o = all[i];
                    int index = first + int(i);
                    ENetEvent ev;
                    while(enet_host_service(o.host, &ev, 0) > 0) if(ev.type == ENET_EVENT_TYPE_RECEIVE)
                    {
                        ucharbuf p(ev.packet->data, ev.packet->dataLength);
                        if(ev.channelID == CHAN_MESSAGES)
                        {
                            greeted(o, p, getint(p));
                            if(!first && o.sending) timedcns[index] = o.cn;
                        }
                        else if(!first && ev.channelID == CHAN_POSITIONS) probed(p, index);
                        enet_packet_destroy(ev.packet);
                    }
                }
                if(first && clock::now() >= next)
                {
                    next += period;
                    tick++;
                    for(one &o : all) if(o.sending) send(o.peer, o.cn, tick, tick % 64);
                }
                if(!first) for(size_t i = 0; i < all.size(); i++) if(all[i].sending && clock::now() >= nextprobe[i])
                {
                    nextprobe[i] = clock::now() + std::chrono::microseconds(spacing(rng));
                    int seq = ++probetick[i] % SEQUENCES;
                    if(probing)
                    {
                        std::lock_guard<std::mutex> hold(lock);
                        sent[i][seq] = clock::now();
                        for(size_t r = 0; r < pending.size(); r++) pending[r][i][seq] = r != i;
                        probes++;
                    }
                    send(all[i].peer, all[i].cn, probetick[i], seq);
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
                int from = int(std::find(timedcns.begin(), timedcns.end(), cn) - timedcns.begin());
                if(cn < 0 || from >= int(timedcns.size()) || y < 0 || y >= SEQUENCES) continue;
                std::lock_guard<std::mutex> hold(lock);
                if(!pending[receiver][from][y]) continue;
                pending[receiver][from][y] = 0;
                latencies.push_back(std::chrono::duration<double, std::milli>(clock::now() - sent[from][y]).count());
            }
        }
    };
}

#endif
