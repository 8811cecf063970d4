// The server host under load: 32 peers on the loopback log in as clients
// do (login, the scenario, its entities) and then send their positions at
// 30 Hz, while the server, run in this process as the server program runs
// on the demo map, relays everyone's to everyone on its 33 ms grid. The
// floor is a bare ENet server that admits the same peers and echoes each
// position to its sender. Each repetition runs the floor and then the
// server for the same time once every peer is in; the figure is the server
// thread's CPU time over the floor's, the median of the repetitions, with
// its spread.
#include "ratio.h"
#include "server.h"
#include "kx_lua.h"
#include "message_system.h"
#include "packetbuf.h"
#include "loadpeers.h"
#include "barerelay.h"
#include "ownserver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

namespace
{
    enum { PEERS = 32, REPS = 5, SECONDS = 2, JOIN_SECONDS = 30 };

    struct measure
    {
        double cpu;
        double inpersecond, outpersecond;
        // Probe positions that reached a receiver through the relay.
        long relayed;
    };

    int freeport()
    {
        for(int port = 40000 + int(time(nullptr) % 1000); port < 60000; port += 7)
        {
            ENetAddress a = { 0, enet_uint16(port) };
            enet_address_set_host_ip(&a, "127.0.0.1");
            if(ENetHost *h = enet_host_create(&a, 1, 1, 0, 0)) { enet_host_destroy(h); return port; }
        }
        return 0;
    }

    // Runs serve on this thread while the peers send; the CPU time of this
    // thread and the bytes the host took in and sent out.
    template<class S> measure loaded(int port, ENetHost *&host, S serve)
    {
        loadpeers::peers load(port, PEERS);
        load.login = true;
        std::thread t([&] { load.run(); });
        // Every peer is in, and sends for half a second, before the clock
        // starts.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(JOIN_SECONDS);
        while(load.joined < PEERS && std::chrono::steady_clock::now() < deadline) serve();
        if(load.joined < PEERS) fprintf(stderr, "only %d of %d peers got in\n", int(load.joined), PEERS);
        auto warm = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while(std::chrono::steady_clock::now() < warm) serve();
        double cpu0 = benchratio::threadseconds();
        enet_uint32 in0 = host->totalReceivedData, out0 = host->totalSentData;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(SECONDS);
        while(std::chrono::steady_clock::now() < end) serve();
        measure m { benchratio::threadseconds() - cpu0, double(host->totalReceivedData - in0) / SECONDS, double(host->totalSentData - out0) / SECONDS, 0 };
        load.stop = true;
        t.join();
        m.relayed = long(load.latencies.size());
        return m;
    }

    // The floor: admit, and echo each position to its sender.
    measure bare()
    {
        int port = freeport();
        barerelay::relay relay(port, PEERS, 0);
        relay.echo = true;
        return loaded(port, relay.host, [&] { relay.serve(5); });
    }

    // The host and game server on the demo map, as the server program
    // runs them; a CPU time of -1 when the server did not start.
    measure subject()
    {
        int port = freeport();
        measure m { -1, 0, 0, 0 };
        if(ownserver::start(port, PEERS, "base/demo.tar.gz")) m = loaded(port, serverhost, ownserver::slice);
        else fprintf(stderr, "the server did not start on the demo map\n");
        ownserver::stop();
        return m;
    }
}

int main()
{
    if(chdir(KORVEX_SOURCE_DIR) || enet_initialize() < 0) return 1;
    enet_time_set(0);
    logger::current_level = logger::ERROR;
    // Connections are logged on standard output; the figures go there, the
    // log nowhere.
    FILE *out = fdopen(dup(1), "w");
    if(!out || (!getenv("BENCHLOG") && !freopen("/dev/null", "w", stdout))) return 1;
    char dir[] = "/tmp/korvex-netserverbench-XXXXXX";
    if(!mkdtemp(dir)) return 1;
    sethomedir((std::string(dir) + "/").c_str());
    lua::engine.create();
    MessageSystem::MessageManager::registerAll();
    std::vector<double> ratios;
    double cpu = 0, floorcpu = 0, in = 0, sent = 0;
    long relayed = 0;
    for(int rep = 0; rep < REPS; rep++)
    {
        measure f = bare(), s = subject();
        if(s.cpu < 0) break;
        ratios.push_back(s.cpu / std::max(f.cpu, 1e-6));
        cpu += s.cpu;
        floorcpu += f.cpu;
        in += s.inpersecond;
        sent += s.outpersecond;
        relayed += s.relayed;
        fprintf(stderr, "rep %d: server %.3f s cpu, %.0f bytes/s in, %.0f out, %ld probe positions relayed; bare %.3f s cpu, %.0f in, %.0f out\n",
                rep, s.cpu, s.inpersecond, s.outpersecond, s.relayed, f.cpu, f.inpersecond, f.outpersecond);
    }
    std::sort(ratios.begin(), ratios.end());
    if(ratios.empty()) fprintf(out, "the server did not start on the demo map: no figure\n");
    else
    {
        double batches = REPS * SECONDS * 1000.0 / server::WORLDSTATE_PERIOD;
        fprintf(stderr, "server cpu per world-state batch %.1f us (bare server per period %.1f us); server %.0f bytes/s in, %.0f out\n",
                cpu / batches * 1e6, floorcpu / batches * 1e6, in / REPS, sent / REPS);
        fprintf(stderr, "ratio spread %.2f .. %.2f\n", ratios.front(), ratios.back());
        if(!relayed) fprintf(out, "no position was relayed to the peers: no figure\n");
        else fprintf(out, "ratio server_cpu_vs_bare_enet %.2f goal 2\n", ratios[ratios.size() / 2]);
    }
    fclose(out);
    std::string clean = std::string("rm -rf '") + dir + "'";
    return system(clean.c_str()) ? 1 : 0;
}
