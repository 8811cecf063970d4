// A bare ENet relay, the floor of the benchmarks that load the server
// program: it greets each player with a client number, answers the way in
// (login, scenario, entities) at once, and forwards what the first players
// (a probe and its receivers, loadpeers.h) send to each other as it comes;
// or, echoing, sends each position back to its sender.
#ifndef KORVEX_BENCH_BARERELAY_H
#define KORVEX_BENCH_BARERELAY_H

#include "cube.h"
#include "gamecodes.h"
#include "packetbuf.h"
#include "loadpeers.h"

#include <enet/enet.h>
#include <functional>

namespace barerelay
{
    // One thread drives the relay by calling serve() again and again. Each new connection gets a
    // client number there, and that number alone later decides in forward() whose positions are
    // passed on and to whom.
    struct relay
    {
        ENetHost *host = nullptr;
        int next = 1, receivers;
        bool echo = false;

        relay(int port, int count, int receivers) : receivers(receivers)
        {
            ENetAddress a = { 0, enet_uint16(port) };
            enet_address_set_host_ip(&a, "127.0.0.1");
            host = enet_host_create(&a, count + 4, NUMCHANNELS, 0, 0);
        }
        ~relay() { if(host) enet_host_destroy(host); }

        // The number is kept in the peer's data pointer itself, so there is nothing to allocate or
        // free.
        static int cnof(ENetPeer *p) { return int(intptr_t(p->data)); }

        void messages(ENetPeer *from, ucharbuf &p)
        {
            // A packet may hold several messages: a break leaves only the switch, and the loop
            // goes on to the next code.
            while(p.remaining() > 0 && !p.overread()) switch(getint(p))
            {
                case loadpeers::LOGINREQUEST: break;
                case loadpeers::REQUESTCURRENTSCENARIO:
                    loadpeers::sendmessage(from, [](ucharbuf &q) {
                        putint(q, loadpeers::CURRENTSCENARIO);
                        sendstring("base/demo.tar.gz", q);
                        sendstring("floor", q);
                    });
                    break;
                case loadpeers::ACTIVEENTITIESREQUEST:
                {
                    char code[MAXSTRLEN];
                    // The text is not used, but must be read past so that the next getint starts
                    // at a code.
                    getstring(code, p, sizeof(code));
                    loadpeers::sendmessage(from, [](ucharbuf &q) { putint(q, loadpeers::ALLENTITIESSENT); });
                    break;
                }
                // The length of an unknown message is not known either, so the rest of the packet
                // is dropped.
                default: return;
            }
        }

        void forward(ENetPeer *from, ENetPacket *packet)
        {
            // Numbers start at 1: with 3 receivers, players 1 to 4 exchange positions and player 5
            // is ignored.
            if(cnof(from) > receivers + 1) return;
            for(size_t i = 0; i < host->peerCount; i++)
            {
                ENetPeer &to = host->peers[i];
                if(&to == from || to.state != ENET_PEER_STATE_CONNECTED || cnof(&to) > receivers + 1) continue;
                enet_peer_send(&to, CHAN_POSITIONS, packet);
            }
        }

        void serve(uint timeout = 1)
        {
            ENetEvent ev;
            if(enet_host_service(host, &ev, timeout) <= 0) return;
            do switch(ev.type)
            {
                case ENET_EVENT_TYPE_CONNECT:
                {
                    // Numbers are never reused, so a player who reconnects gets a higher one and
                    // may fall outside the forwarding group.
                    int cn = next++;
                    ev.peer->data = (void *)intptr_t(cn);
                    loadpeers::sendmessage(ev.peer, [cn](ucharbuf &q) { putint(q, loadpeers::GREETING); putint(q, cn); putint(q, 1001); });
                    break;
                }
                case ENET_EVENT_TYPE_RECEIVE:
                {
                    ucharbuf p(ev.packet->data, ev.packet->dataLength);
                    if(ev.channelID == CHAN_MESSAGES) messages(ev.peer, p);
                    else if(ev.channelID == CHAN_POSITIONS && echo) enet_peer_send(ev.peer, CHAN_POSITIONS, ev.packet);
                    else if(ev.channelID == CHAN_POSITIONS) forward(ev.peer, ev.packet);
                    // enet_peer_send raises the count for each peer it queues the packet to, and
                    // ENet frees it after the last send. Only a packet nobody queued is destroyed
                    // here.
                    if(!ev.packet->referenceCount) enet_packet_destroy(ev.packet);
                    break;
                }
                default: break;
            } while(enet_host_check_events(host, &ev) > 0);
            // Sends the queued answers now instead of at the next serve().
            enet_host_flush(host);
        }
    };
}

#endif
