// An ENet peer of the tests' own, on the loopback only, that builds and
// reads packets from the byte layout of the game stream alone: it calls none
// of the program's encoders, so a fault there cannot hide itself.
#ifndef KORVEX_TEST_RAWPEER_H
#define KORVEX_TEST_RAWPEER_H

#include <enet/enet.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rawnet
{
    // Bytes in the compact encoding: signed integers in 1, 3 or 5 bytes
    // (markers 0x80 and 0x81), unsigned ones 7 bits a byte, strings as
    // their characters and a 0.
    struct bytes
    {
        std::vector<uint8_t> data;

        bytes &i(int n);
        bytes &u(int n);
        bytes &s(const std::string &text);
        bytes &raw(uint8_t b) { data.push_back(b); return *this; }
        bytes &append(const bytes &b) { data.insert(data.end(), b.data.begin(), b.data.end()); return *this; }
    };

    struct reader
    {
        const uint8_t *p;
        size_t len, pos = 0;
        bool overread = false;

        reader(const std::vector<uint8_t> &v) : p(v.data()), len(v.size()) {}
        reader(const uint8_t *p, size_t len) : p(p), len(len) {}
        uint8_t byte();
        int i();
        int u();
        std::string s();
        bool done() const { return pos >= len; }
    };

    struct packet
    {
        int chan;
        bool reliable;
        std::vector<uint8_t> data;
    };

    // One client host with one peer.
    struct peer
    {
        ENetHost *host = nullptr;
        ENetPeer *server = nullptr;
        bool connected = false, disconnected = false;
        uint32_t reason = 0;
        std::vector<packet> received;

        // Binds to bindip (127.0.0.1 or another loopback address).
        explicit peer(const char *bindip = "127.0.0.1");
        ~peer();
        peer(const peer &) = delete;
        peer &operator=(const peer &) = delete;

        void connect(int port);
        void send(int chan, const bytes &b, bool reliable = true);
        // Services the host without waiting.
        void service();
        // The packets received on a channel, and whether one starts with code.
        std::vector<packet> on(int chan) const;
        const packet *first(int chan, int code) const;
    };

    // A listening host of the tests' own on 127.0.0.1, for the client side.
    struct fakeserver
    {
        ENetHost *host = nullptr;
        ENetPeer *client = nullptr;
        int port = 0;
        bool connected = false, disconnected = false;
        std::vector<packet> received;

        fakeserver();
        ~fakeserver();
        fakeserver(const fakeserver &) = delete;
        fakeserver &operator=(const fakeserver &) = delete;

        void send(int chan, const bytes &b, bool reliable = true);
        void service();
        // The messages of every packet on a channel, as codes, in order
        // (only codes whose fields the caller skips with skip).
        const packet *first(int chan, int code) const;
    };

    // A free UDP port on the loopback for a listening host.
    int freeport();

    // Runs step until done() holds or timeout milliseconds pass.
    bool pumpuntil(const std::function<void()> &step, const std::function<bool()> &done, int timeout = 3000);
}

#endif
