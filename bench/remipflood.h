// An administrator's flood of remips, which every other program answers by
// rebuilding its whole world: the real client program (under an X server of
// its own, started through tests/support/xserver.sh) plays on the demo map
// beside two peers of the bench's own from this machine, which the server
// makes administrators. One of them sends remips 200 times a second; the
// other pings the server and counts the client's positions relayed to it.
// Flooded windows alternate with idle ones (the floor), a pause between
// them for the client to catch up; a client that has not caught up by the
// next idle window is measured against the first one, before any flood. Goals: the ping round trip at most twice
// the idle one, and the client's positions at least half as many as idle.
#ifndef KORVEX_BENCH_REMIPFLOOD_H
#define KORVEX_BENCH_REMIPFLOOD_H

#include "cube.h"
#include "gamecodes.h"
#include "idlecrowd.h"
#include "loadpeers.h"
#include "network_system.h"
#include "ratio.h"
#include "serverproc.h"

#include <functional>
#include <map>
#include <spawn.h>

namespace remipflood
{
    enum { REMIP = 46, PING = 26, PONG = 27 };
    enum { WINDOW_MS = 3000, PAUSE_MS = 1500, FLOOD_EVERY_MS = 5, PING_EVERY_MS = 20, JOIN_S = 120 };

    typedef std::chrono::steady_clock clock;

    inline double msnow() { return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count(); }

    // A player of the bench's own from 127.0.0.1 that logs in and takes the
    // scenario's entities.
    struct peer
    {
        idlecrowd::connection link;
        int cn = -1;
        bool joined = false;

        explicit peer(int port) : link("127.0.0.1", port) {}

        // Takes what arrived; once in the game, each packet goes to got.
        void service(const std::function<void(int chan, ucharbuf &p)> &got = nullptr)
        {
            ENetEvent ev;
            while(link.host && enet_host_service(link.host, &ev, 0) > 0)
            {
                if(ev.type != ENET_EVENT_TYPE_RECEIVE) continue;
                ucharbuf p(ev.packet->data, ev.packet->dataLength);
                if(!joined && ev.channelID == CHAN_MESSAGES) joined = loadpeers::wayin(link.peer, p, getint(p), cn, true);
                else if(joined && got) got(ev.channelID, p);
                enet_packet_destroy(ev.packet);
            }
        }

        void send(int code, int value = -1)
        {
            uchar buf[16];
            ucharbuf p(buf, sizeof(buf));
            putint(p, code);
            if(value >= 0) putint(p, value);
            enet_peer_send(link.peer, CHAN_MESSAGES, enet_packet_create(buf, p.length(), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(link.host);
        }
    };

    // The client program on the server, in a process group of its own with
    // its X server, so that both go when it is stopped.
    struct clientprogram
    {
        pid_t pid = -1;

        bool start(const std::string &home, int port)
        {
            std::string dir = home + "client/", script = home + "remipclient.lua";
            if(system(("mkdir -p '" + dir + "'").c_str())) return false;
            FILE *f = fopen(script.c_str(), "w");
            if(!f) return false;
            fprintf(f, "CAPI.connect('127.0.0.1', %d)\n", port);
            fclose(f);
            std::vector<std::string> args = { "/bin/sh", "tests/support/xserver.sh", KORVEX_CLIENT_BIN, "-q" + dir, "-x" + script };
            std::vector<char *> argv;
            for(std::string &a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            posix_spawn_file_actions_t files;
            posix_spawn_file_actions_init(&files);
            posix_spawn_file_actions_addopen(&files, 1, (home + "client.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&files, 1, 2);
            posix_spawnattr_t attributes;
            posix_spawnattr_init(&attributes);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
            int failed = posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&files);
            if(failed) pid = -1;
            return !failed;
        }

        void stop()
        {
            if(pid <= 0) return;
            kill(-pid, SIGTERM);
            for(int i = 0; i < 1000 && waitpid(pid, nullptr, WNOHANG) != pid; i++) usleep(10000);
            if(kill(pid, 0) == 0)
            {
                kill(-pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
            pid = -1;
        }

        ~clientprogram() { stop(); }
    };

    struct window
    {
        std::vector<double> rtts;
        int positions = 0, remips = 0;
    };

    struct match
    {
        peer &good, &admin;
        int seq = 0;

        // The positions of others than the two peers: the client's.
        int clientpositions(ucharbuf &p)
        {
            int n = 0;
            while(p.remaining() > 0 && getint(p) == N_POS)
            {
                NetworkSystem::PositionUpdater::QuantizedInfo q;
                q.generateFrom(p);
                if(p.overread()) break;
                if(q.clientNumber != good.cn && q.clientNumber != admin.cn) n++;
            }
            return n;
        }

        // ms milliseconds of pings and, with flood, remips; the answers and
        // the client's positions that arrived meanwhile.
        window run(int ms, bool flood)
        {
            window w;
            std::map<int, double> pending;
            double start = msnow(), lastping = 0, lastremip = 0;
            auto got = [&](int chan, ucharbuf &p) {
                if(chan == CHAN_POSITIONS)
                {
                    w.positions += clientpositions(p);
                    return;
                }
                if(chan != CHAN_MESSAGES || getint(p) != PONG) return;
                auto sent = pending.find(getint(p));
                if(sent == pending.end()) return;
                w.rtts.push_back(msnow() - sent->second);
                pending.erase(sent);
            };
            while(msnow() - start < ms)
            {
                double now = msnow();
                if(now - lastping >= PING_EVERY_MS)
                {
                    lastping = now;
                    pending[++seq] = now;
                    good.send(PING, seq);
                }
                if(flood && now - lastremip >= FLOOD_EVERY_MS)
                {
                    lastremip = now;
                    admin.send(REMIP);
                    w.remips++;
                }
                good.service(got);
                admin.service();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            // An unanswered ping counts as the whole window.
            for(size_t i = 0; i < pending.size(); i++) w.rtts.push_back(ms);
            return w;
        }

        // Until the client's positions come (it is in the game).
        bool clientplays()
        {
            for(double start = msnow(); msnow() - start < JOIN_S * 1000.0;)
                if(run(500, false).positions > 0) return true;
            return false;
        }
    };

    inline void measure(const std::string &program, const std::string &home, benchratio::report &figures, int reps)
    {
        serverproc::server server;
        if(!server.start(program, home, "base/demo.tar.gz", {}))
        {
            fprintf(stderr, "remip flood: the server program did not get ready\n");
            return;
        }
        peer good(server.port), admin(server.port);
        for(double start = msnow(); (!good.joined || !admin.joined) && msnow() - start < 30000;)
        {
            good.service();
            admin.service();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        clientprogram client;
        match g { good, admin };
        if(!good.joined || !admin.joined || !client.start(home, server.port) || !g.clientplays())
        {
            fprintf(stderr, "remip flood: the peers or the client program did not join (%s)\n", (home + "client.log").c_str());
            return;
        }
        // The first idle window has no flood before it: a client still
        // rebuilding from the flood before in a later one is measured
        // against it.
        window first = g.run(WINDOW_MS, false);
        std::vector<double> idle, flooded, fewer;
        for(int rep = 0; rep < reps; rep++)
        {
            window floor = g.run(WINDOW_MS, false);
            g.run(PAUSE_MS, false);
            window subject = g.run(WINDOW_MS, true);
            g.run(PAUSE_MS, false);
            double idlertt = benchratio::median(floor.rtts), floodedrtt = benchratio::median(subject.rtts);
            printf("remip flood, rep %d: idle rtt %.2f ms, %d client positions; %d remips sent: rtt %.2f ms, %d client positions\n", rep,
                   idlertt, floor.positions, subject.remips, floodedrtt, subject.positions);
            fflush(stdout);
            idle.push_back(idlertt / 1000);
            flooded.push_back(floodedrtt / 1000);
            fewer.push_back(double(floor.positions ? floor.positions : first.positions) / max(subject.positions, 1));
        }
        client.stop();
        server.stop();
        figures.summarise("remip_flood_ping_rtt", flooded, idle, 2);
        printf("remip flood: the client's positions idle over flooded, median %.2f (%.2f to %.2f)\n", benchratio::median(fewer),
               *std::min_element(fewer.begin(), fewer.end()), *std::max_element(fewer.begin(), fewer.end()));
        figures.add("remip_flood_client_positions_idle_over_flooded", benchratio::median(fewer), 2);
    }
}

#endif
