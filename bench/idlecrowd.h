// Connections that never log in, from many addresses of the loopback, each
// made again as soon as the server ends it: the crowd that once kept every
// new player out of a server, as long as it went on.
#ifndef KORVEX_BENCH_IDLECROWD_H
#define KORVEX_BENCH_IDLECROWD_H

#include "gamecodes.h"

#include <enet/enet.h>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace idlecrowd
{
    struct connection
    {
        ENetHost *host = nullptr;
        ENetPeer *peer = nullptr;

        connection(const std::string &bindip, int port)
        {
            ENetAddress local = { 0, 0 }, to = { 0, enet_uint16(port) };
            enet_address_set_host_ip(&local, bindip.c_str());
            enet_address_set_host_ip(&to, "127.0.0.1");
            host = enet_host_create(&local, 1, NUMCHANNELS, 0, 0);
            if(host) peer = enet_host_connect(host, &to, NUMCHANNELS, 0);
        }
        ~connection() { if(host) enet_host_destroy(host); }
        connection(const connection &) = delete;
        connection &operator=(const connection &) = delete;

        // Takes what arrived; false once the server has ended it.
        bool service()
        {
            ENetEvent ev;
            bool gone = !peer;
            while(host && enet_host_service(host, &ev, 0) > 0)
            {
                if(ev.type == ENET_EVENT_TYPE_DISCONNECT) gone = true;
                if(ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            }
            return !gone && peer->state != ENET_PEER_STATE_DISCONNECTED;
        }
    };

    // count connections spread over the addresses 127.0.0.2 on, as many
    // addresses as given, until stop.
    inline void run(int port, int count, int addresses, const std::atomic<bool> &stop)
    {
        auto address = [&](int i) { return "127.0.0." + std::to_string(2 + i % addresses); };
        std::vector<std::unique_ptr<connection>> all;
        for(int i = 0; i < count; i++) all.emplace_back(new connection(address(i), port));
        while(!stop)
        {
            for(int i = 0; i < count; i++) if(!all[i]->service()) all[i].reset(new connection(address(i), port));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

#endif
