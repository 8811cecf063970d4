/*
 * Stands between UDP clients on this machine and one IPv4 server, dropping a share of the
 * datagrams in both directions and delaying the rest. The constructor binds the listening socket
 * and starts a thread in run(), which alone handles the client table, the queue of delayed
 * datagrams and the sockets. set() and silenceserver() reach that thread through members it reads
 * as datagrams arrive, and the destructor wakes and joins it.
 */
#include "udprelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace udprelay
{
    using clock = std::chrono::steady_clock;

    // Each client address has a socket of its own toward the server, so the
    // server tells the clients apart as it would without the relay.
    enum { MAXCLIENTS = 16, MAXDATAGRAM = 65536 };

    // A datagram waiting for its time. It does not own fd, which stays open because run() closes
    // its sockets only after its loop.
    struct datagram
    {
        int fd;
        sockaddr_in to;
        std::vector<unsigned char> bytes;
    };

    static int udpsocket() { return socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

    static uint64_t keyof(const sockaddr_in &a) { return (uint64_t(a.sin_addr.s_addr) << 16) | a.sin_port; }

    relay::relay(const std::string &address, int port, int percent, int delay) : loss(percent), wait(delay)
    {
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(uint16_t(port));
        if(inet_pton(AF_INET, address.c_str(), &server.sin_addr) != 1)
        {
            failure = "not an IPv4 address: " + address;
            return;
        }
        int listener = udpsocket();
        sockaddr_in here {};
        here.sin_family = AF_INET;
        here.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(here);
        // Port 0 lets the system pick a free port, and getsockname then tells which one.
        if(listener < 0 || bind(listener, (sockaddr *)&here, sizeof(here)) < 0 || getsockname(listener, (sockaddr *)&here, &length) < 0 ||
           pipe2(wake, O_NONBLOCK | O_CLOEXEC) < 0)
        {
            failure = std::string("no relay socket: ") + strerror(errno);
            if(listener >= 0) close(listener);
            return;
        }
        listenport = ntohs(here.sin_port);
        // Both values are copied because the constructor's locals end before the thread does. From
        // here on run() owns the listener and closes it.
        worker = std::thread([this, server, listener] { run(server, listener); });
    }

    relay::~relay()
    {
        stopping = true;
        // Wakes the poll at once. If the write fails, the loop still sees stopping within its 100
        // ms limit. The pipe is closed only after the join, as the thread polls it.
        if(wake[1] >= 0 && write(wake[1], "x", 1) < 0) {}
        if(worker.joinable()) worker.join();
        for(int fd : wake) if(fd >= 0) close(fd);
    }

    void relay::set(int percent, int delay)
    {
        loss = percent;
        wait = delay;
    }

    void relay::silenceserver(int pass, int ms)
    {
        // The length goes first: the thread reads it once silencepass reaches 0, and the other
        // order could begin a silence with the old length.
        silencems = ms;
        silencepass = pass;
    }

    void relay::run(const sockaddr_in &server, int listener)
    {
        std::map<uint64_t, std::pair<int, sockaddr_in>> upstream;
        // Equal times keep the order they came in.
        std::multimap<clock::time_point, datagram> due;
        std::mt19937 random { std::random_device {}() };
        std::vector<unsigned char> buffer(MAXDATAGRAM);

        clock::time_point silentuntil;
        // Whether what the server sent now is to be silenced.
        auto silenced = [&] {
            // Counts server datagrams down to the silence, so it must run once for each. With a
            // pass of 2, the first two go through (2, 1, 0), and the third starts the silence and
            // is dropped; -1 then means none is pending.
            int left = silencepass.load();
            if(left > 0) silencepass = left - 1;
            else if(left == 0)
            {
                silencepass = -1;
                silentuntil = clock::now() + std::chrono::milliseconds(int(silencems));
            }
            return clock::now() < silentuntil;
        };
        auto pass = [&](int fd, const sockaddr_in &to, ssize_t n) {
            // The roll is 0 to 99, so a loss of 0 drops nothing and 100 drops everything.
            if(int(random() % 100) < loss)
            {
                lost++;
                return;
            }
            carried++;
            // The delay is fixed on arrival, so after it is lowered, new datagrams can overtake
            // queued ones. The bytes are copied because the buffer is reused.
            due.emplace(clock::now() + std::chrono::milliseconds(int(wait)), datagram { fd, to, { buffer.begin(), buffer.begin() + n } });
        };
        auto towardserver = [&](const sockaddr_in &from) -> int {
            auto found = upstream.find(keyof(from));
            if(found != upstream.end()) return found->second.first;
            if(upstream.size() >= MAXCLIENTS) return -1;
            int fd = udpsocket();
            if(fd < 0) return -1;
            upstream[keyof(from)] = { fd, from };
            return fd;
        };

        while(!stopping)
        {
            int timeout = 100;
            if(!due.empty())
            {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due.begin()->first - clock::now()).count();
                // The cast cuts off fractions, so 1 is added: 4.7 ms left gives 5, not a wake-up
                // just too early. Long overdue gives 0, and 100 is the most.
                timeout = int(std::max<long long>(0, std::min<long long>(left + 1, 100)));
            }
            std::vector<pollfd> fds = { { wake[0], POLLIN, 0 }, { listener, POLLIN, 0 } };
            for(auto &up : upstream) fds.push_back({ up.second.first, POLLIN, 0 });
            if(poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;

            sockaddr_in from {};
            socklen_t length = sizeof(from);
            // Reads until the socket is empty. An empty datagram gives 0 and is still carried, and
            // length is reset because recvfrom overwrites it.
            for(ssize_t n; (n = recvfrom(listener, buffer.data(), buffer.size(), 0, (sockaddr *)&from, &length)) >= 0; length = sizeof(from))
            {
                int fd = towardserver(from);
                if(fd >= 0) pass(fd, server, n);
            }
            for(auto &up : upstream)
                for(ssize_t n; (n = recv(up.second.first, buffer.data(), buffer.size(), 0)) >= 0;)
                {
                    if(silenced()) lost++;
                    else pass(listener, up.second.second, n);
                }

            for(auto now = clock::now(); !due.empty() && due.begin()->first <= now; due.erase(due.begin()))
            {
                const datagram &d = due.begin()->second;
                sendto(d.fd, d.bytes.data(), d.bytes.size(), 0, (const sockaddr *)&d.to, sizeof(d.to));
            }
        }
        for(auto &up : upstream) close(up.second.first);
        close(listener);
    }
}
