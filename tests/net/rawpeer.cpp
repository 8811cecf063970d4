/*
 * Encodes and decodes packet bytes by hand and drives small ENet endpoints, a client and a
 * listening server, on top of them. Outgoing data is built in a byte buffer, copied into an ENet
 * packet and flushed at once. Incoming packets are copied into a received list that the lookups
 * search by channel and leading code. Nothing arrives by itself: connection flags and received
 * packets change only while a service call runs, so callers service both ends repeatedly, usually
 * through the polling loop at the end.
 */
#include "rawpeer.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace rawnet
{
    bytes &bytes::i(int n)
    {
        // The one-byte range stops at -126 because -128 and -127, as bytes 0x80 and 0x81, are the
        // markers of the longer forms.
        if(n >= -126 && n <= 127) return raw(uint8_t(n));
        if(n >= -32768 && n <= 32767)
        {
            // Low byte first: 300 (0x012C) becomes 80 2C 01.
            raw(0x80);
            raw(uint8_t(n));
            return raw(uint8_t(n >> 8));
        }
        raw(0x81);
        for(int k = 0; k < 4; k++) raw(uint8_t(uint32_t(n) >> (8 * k)));
        return *this;
    }

    // Low seven bits go first, with the top bit meaning another byte follows: 300 becomes AC 02. A
    // negative number takes the four-byte form, whose last byte carries eight bits; values from
    // -2^28 to 2^28-1 survive the round trip.
    bytes &bytes::u(int n)
    {
        uint32_t v = uint32_t(n);
        if(n >= 0 && v < (1u << 7)) return raw(uint8_t(v));
        if(n >= 0 && v < (1u << 14)) { raw(uint8_t(0x80 | (v & 0x7F))); return raw(uint8_t(v >> 7)); }
        if(n >= 0 && v < (1u << 21))
        {
            raw(uint8_t(0x80 | (v & 0x7F)));
            raw(uint8_t(0x80 | ((v >> 7) & 0x7F)));
            return raw(uint8_t(v >> 14));
        }
        raw(uint8_t(0x80 | (v & 0x7F)));
        raw(uint8_t(0x80 | ((v >> 7) & 0x7F)));
        raw(uint8_t(0x80 | ((v >> 14) & 0x7F)));
        return raw(uint8_t(v >> 21));
    }

    bytes &bytes::s(const std::string &text)
    {
        // Through int8_t a character above 0x7F becomes negative, so nearly all still take one
        // byte. A 0 inside the text would end it early for the reader.
        for(char c : text) i(int(int8_t(c)));
        return i(0);
    }

    uint8_t reader::byte()
    {
        // Past the end it yields 0 and records the overread, so a cut-short value still decodes to
        // something and the caller must check the flag.
        if(pos < len) return p[pos++];
        overread = true;
        return 0;
    }

    int reader::i()
    {
        int c = int8_t(byte());
        if(c == -128)
        {
            int lo = byte(), hi = byte();
            // The cast restores the sign: 38 FF gives 0xFF38, which is -200.
            return int16_t(lo | (hi << 8));
        }
        if(c == -127)
        {
            uint32_t v = 0;
            for(int k = 0; k < 4; k++) v |= uint32_t(byte()) << (8 * k);
            return int32_t(v);
        }
        return c;
    }

    int reader::u()
    {
        int n = byte();
        if(n & 0x80)
        {
            // Each step adds the next byte and takes off the continuation bit of the one before:
            // AC 02 gives 172 + 256 - 128 = 300.
            n += (byte() << 7) - 0x80;
            if(n & (1 << 14)) n += (byte() << 14) - (1 << 14);
            if(n & (1 << 21)) n += (byte() << 21) - (1 << 21);
            // Bit 28 is the top bit of the fourth byte and serves as the sign, copied into the
            // bits above it.
            if(n & (1 << 28)) n |= ~0u << 28;
        }
        return n;
    }

    std::string reader::s()
    {
        std::string text;
        for(;;)
        {
            // Without this check, text lacking its 0 would seem properly ended, since reads past
            // the end return 0.
            if(done()) { overread = true; return text; }
            int c = i();
            if(!c) return text;
            text.push_back(char(c));
        }
    }

    static void keep(std::vector<packet> &into, ENetEvent &event)
    {
        packet p;
        p.chan = event.channelID;
        p.reliable = (event.packet->flags & ENET_PACKET_FLAG_RELIABLE) != 0;
        p.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        into.push_back(p);
        // ENet hands a received packet over to the caller, so it is freed here, after its bytes
        // are copied.
        enet_packet_destroy(event.packet);
    }

    static ENetPacket *makepacket(const bytes &b, bool reliable)
    {
        // ENet copies the bytes, so the buffer may be a temporary.
        return enet_packet_create(b.data.data(), b.data.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    }

    static bool startswith(const packet &p, int code)
    {
        reader r(p.data);
        return r.i() == code;
    }

    peer::peer(const char *bindip)
    {
        // Port 0 lets the system choose a free one.
        ENetAddress address = { ENET_HOST_ANY, 0 };
        enet_address_set_host_ip(&address, bindip);
        host = enet_host_create(&address, 1, 3, 0, 0);
    }

    peer::~peer()
    {
        if(host) enet_host_destroy(host);
    }

    void peer::connect(int port)
    {
        ENetAddress address = { 0, uint16_t(port) };
        enet_address_set_host_ip(&address, "127.0.0.1");
        // This only starts the handshake; connected turns true when service sees the connect
        // event.
        server = enet_host_connect(host, &address, 3, 0);
    }

    void peer::send(int chan, const bytes &b, bool reliable)
    {
        if(!server) return;
        enet_peer_send(server, uint8_t(chan), makepacket(b, reliable));
        // Sends the queued packet now instead of at the next service call.
        enet_host_flush(host);
    }

    void peer::service()
    {
        ENetEvent event;
        while(host && enet_host_service(host, &event, 0) > 0) switch(event.type)
        {
            case ENET_EVENT_TYPE_CONNECT: connected = true; break;
            case ENET_EVENT_TYPE_RECEIVE: keep(received, event); break;
            case ENET_EVENT_TYPE_DISCONNECT:
                disconnected = true;
                connected = false;
                reason = event.data;
                break;
            default: break;
        }
    }

    std::vector<packet> peer::on(int chan) const
    {
        std::vector<packet> found;
        for(const packet &p : received) if(p.chan == chan) found.push_back(p);
        return found;
    }

    // The pointer points into received, so it is valid only until that list changes, as a later
    // service call may do.
    const packet *peer::first(int chan, int code) const
    {
        for(const packet &p : received) if(p.chan == chan && startswith(p, code)) return &p;
        return nullptr;
    }

    int freeport()
    {
        for(int attempt = 0; attempt < 50; attempt++)
        {
            // Spreads processes and attempts over ports 20000 to 59999: process 1000, attempt 1
            // and a random 5 give 27136.
            int port = 20000 + (int(getpid()) * 7 + attempt * 131 + int(std::rand() % 997)) % 40000;
            ENetAddress address = { 0, uint16_t(port) };
            enet_address_set_host_ip(&address, "127.0.0.1");
            ENetHost *probe = enet_host_create(&address, 1, 3, 0, 0);
            if(!probe) continue;
            // The probe must release the port for the caller to bind it, which leaves a moment
            // when another process can take it.
            enet_host_destroy(probe);
            return port;
        }
        return 0;
    }

    fakeserver::fakeserver()
    {
        // Retries with a new port because the one found may be taken before it is bound here.
        for(int attempt = 0; attempt < 20 && !host; attempt++)
        {
            port = freeport();
            ENetAddress address = { 0, uint16_t(port) };
            enet_address_set_host_ip(&address, "127.0.0.1");
            host = enet_host_create(&address, 2, 3, 0, 0);
        }
    }

    fakeserver::~fakeserver()
    {
        if(host) enet_host_destroy(host);
    }

    void fakeserver::send(int chan, const bytes &b, bool reliable)
    {
        if(!client) return;
        enet_peer_send(client, uint8_t(chan), makepacket(b, reliable));
        enet_host_flush(host);
    }

    void fakeserver::service()
    {
        ENetEvent event;
        while(host && enet_host_service(host, &event, 0) > 0) switch(event.type)
        {
            case ENET_EVENT_TYPE_CONNECT:
                // Replies go to the latest peer to connect.
                client = event.peer;
                connected = true;
                break;
            case ENET_EVENT_TYPE_RECEIVE: keep(received, event); break;
            case ENET_EVENT_TYPE_DISCONNECT:
                disconnected = true;
                connected = false;
                break;
            default: break;
        }
    }

    const packet *fakeserver::first(int chan, int code) const
    {
        for(const packet &p : received) if(p.chan == chan && startswith(p, code)) return &p;
        return nullptr;
    }

    bool pumpuntil(const std::function<void()> &step, const std::function<bool()> &done, int timeout)
    {
        auto start = std::chrono::steady_clock::now();
        // The condition is tested before the clock, so one that already holds succeeds without
        // running a step, even with a timeout of 0.
        while(!done())
        {
            if(std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeout)) return false;
            step();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }
}
