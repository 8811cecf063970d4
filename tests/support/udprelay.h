// A slow and lossy link without root or a kernel's help: a UDP relay on
// 127.0.0.1 that a client reaches instead of its server. What passes either
// way is dropped at random (a share in percent) and what is kept arrives a
// fixed delay later, in the order it came. Its thread runs until the relay
// goes away.
#ifndef KORVEX_TEST_UDPRELAY_H
#define KORVEX_TEST_UDPRELAY_H

#include <atomic>
#include <string>
#include <thread>

struct sockaddr_in;

namespace udprelay
{
    struct relay
    {
        // To the server at address:port; each direction loses percent of
        // its packets and delays the rest by delay milliseconds.
        relay(const std::string &address, int port, int percent, int delay);
        ~relay();
        relay(const relay &) = delete;
        relay &operator=(const relay &) = delete;

        // Empty when the relay runs, else what failed.
        const std::string &why() const { return failure; }
        // The port on 127.0.0.1 that stands for the server.
        int port() const { return listenport; }
        // The link from now on.
        void set(int percent, int delay);
        // The server's next pass datagrams get through, then none of what
        // it sends for ms milliseconds.
        void silenceserver(int pass, int ms);
        // What was dropped and what passed, both ways together.
        long dropped() const { return lost; }
        long passed() const { return carried; }

    private:
        std::string failure;
        int listenport = -1, wake[2] = { -1, -1 };
        std::atomic<int> loss, wait, silencepass { -1 }, silencems { 0 };
        std::atomic<long> lost { 0 }, carried { 0 };
        std::atomic<bool> stopping { false };
        std::thread worker;
        void run(const sockaddr_in &server, int listener);
    };
}

#endif
