// The programs on the large generated town (about 3.1 million cells, saved
// as a map of its own with a player start in a walled yard). The client's
// figure needs an X server (sh tests/support/xserver.sh
// build/bench/townprograms_bench); without a display only the server's.
//  - town_server_peak_over_raw: the server program's peak resident memory
//    from its start until it is ready, over the bytes of the map's raw
//    (inflated) file; goal 10. What it must hold: the cells (48 bytes
//    each, about 3.3 times their bytes in the file) and the vertex arrays
//    it builds as the client does (their vertices and indices in memory,
//    about 4.5 times the raw file on this world); the rebuild's scratch
//    (the t-joint walk's edges and lines) and the program may add at most
//    a little over twice the raw size on top. The load builds on as many
//    threads as the machine has.
//  - town_server_peak_threads_over_one: that peak over the peak of a
//    server that loads the town on one thread; goal 1.1: the threads'
//    scratch stays the same however many cores build.
//  - town_client_peak_over_raw: the client's peak from its start until it
//    has played the map for a while; goal 14: the same world and arrays,
//    and the driver's copy of the arrays' buffers, another 4.5 times at
//    most (less its own copies, which it does not keep).
// Beside them: how long the server takes to be ready, and the frames a
// second the client draws standing at the player start, as its own script
// counts them.
#include "ratio.h"
#include "bigworld.h"
#include "serverproc.h"
#include "testsupport.h"

#include "world.h"
#include "worldio.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
    const char *const MAPSCRIPT =
        "-- The large generated town: its slots, its sky, its player start.\n"
        "CAPI.texturereset()\n"
        "CAPI.texture('0', 'textures/world/stone.png')\n"
        "CAPI.texture('0', 'textures/world/stone.png')\n"
        "CAPI.texture('0', 'textures/world/floor.png')\n"
        "if CLIENT then CAPI.setvar('skybox', 'textures/sky/day') end\n"
        "CAPI.setgravity(200)\n"
        "if SERVER then entity_store.load_entities(CAPI.readfile('./entities.json')) end\n";

    // The client counts its frames for a few seconds once it plays the
    // map, and says how many a second it drew.
    const char *const COUNTER =
        "local store, start_frame = entity_store, entity_store.start_frame\n"
        "local first, frames\n"
        "function store.start_frame()\n"
        "    local now = CAPI.currtime()\n"
        "    if not first then first = now frames = 0 CAPI.log(CAPI.WARNING, 'town: playing') end\n"
        "    if now - first >= 3000 then frames = frames + 1 end\n"
        "    if frames and now - first >= 8000 then\n"
        "        CAPI.log(CAPI.WARNING, string.format('town: %.2f frames a second', frames * 1000 / (now - first - 3000)))\n"
        "        first = now + 1e9\n"
        "    end\n"
        "    return start_frame()\n"
        "end\n"
        "CAPI.map('town')\n";

    // Writes the town into the home as the map asset base/town.
    bool savetown(const std::string &home, const bigworld::town &t)
    {
        std::string dir = home + "data/base/town/";
        if(system(("mkdir -p '" + dir + "'").c_str())) return false;
        bigworld::generate(bigworld::LARGE);
        printf("the town: %d cells\n", allocnodes * 8);
        vec start = t.eyes(t.size / 2 + t.yard + t.yard / 2, t.yard + t.yard / 2);
        char entities[256];
        snprintf(entities, sizeof(entities),
                 "[\n[1, \"player_start\", {\"attr1\": 0, \"attr2\": 0, \"attr3\": 0, \"attr4\": 0, \"position\": [%d, %d, %d]}]\n]\n",
                 int(start.x), int(start.y), int(start.z) - 14);
        testsupport::writefile(dir + "map.lua", MAPSCRIPT);
        testsupport::writefile(dir + "entities.json", entities);
        sethomedir(home.c_str());
        return save_world("base/town/map");
    }

    long rawbytes(const std::string &file)
    {
        testsupport::runresult r = testsupport::shell("zcat '" + file + "' | wc -c");
        return r.status == 0 ? atol(r.output.c_str()) : -1;
    }

    long statuskb(int pid, const char *field)
    {
        serverproc::server s;
        s.pid = pid;
        long kb = s.statuskb(field);
        s.pid = -1;
        return kb;
    }

    std::vector<int> serversfor(const std::string &home)
    {
        testsupport::runresult r = testsupport::shell("pgrep -f -- '^" KORVEX_SERVER_BIN " .*-q" + home + "' || true");
        std::vector<int> pids;
        for(size_t at = 0; at < r.output.size();)
        {
            size_t end = r.output.find('\n', at);
            if(end == std::string::npos) end = r.output.size();
            int pid = atoi(r.output.substr(at, end - at).c_str());
            if(pid > 0) pids.push_back(pid);
            at = end + 1;
        }
        return pids;
    }

    // The server's peak when the map's script has it build on threads
    // threads (0: as many as the machine has, the default).
    long serverpeak(const serverproc::session &s, int threads)
    {
        std::string script = threads ? "CAPI.setvar('savethreads', " + std::to_string(threads) + ")\n" + MAPSCRIPT : MAPSCRIPT;
        testsupport::writefile(s.home + "data/base/town/map.lua", script);
        serverproc::server server;
        double ready = benchratio::seconds([&] {
            if(!server.start(s.program, s.home, "base/town.tar.gz", {})) printf("the server program did not get ready\n");
        });
        long peak = server.statuskb("VmHWM");
        printf("server, %s: ready after %.2f s, peak %.1f MB\n", threads ? "one thread" : "all threads", ready, peak / 1024.0);
        server.stop();
        return peak;
    }

    void serverfigures(benchratio::report &report, const serverproc::session &s, long raw)
    {
        long one = serverpeak(s, 1), all = serverpeak(s, 0);
        testsupport::writefile(s.home + "data/base/town/map.lua", MAPSCRIPT);
        report.add("town_server_peak_over_raw", all * 1024.0 / raw, 10);
        report.add("town_server_peak_threads_over_one", double(all) / max(one, 1L), 1.1);
    }

    void clientfigures(benchratio::report &report, const std::string &home, long raw)
    {
        // The client's own server listens on the default port.
        testsupport::machinelock port("localserverport");
        std::string clienthome = home + "client/";
        testsupport::runresult made = testsupport::shell("mkdir -p '" + clienthome + "data/base' && cp -r '" + home +
                                                         "data/base/town' '" + clienthome + "data/base/'");
        if(made.status) return;
        testsupport::writefile(clienthome + "counter.lua", COUNTER);
        testsupport::running client({ KORVEX_CLIENT_BIN, "-q" + clienthome, "-w1024", "-h768", "-x" + clienthome + "counter.lua" },
                                    KORVEX_SOURCE_DIR);
        bool counted = client.waitfor("frames a second", 300);
        long peak = statuskb(client.pid, "VmHWM");
        std::vector<int> servers = serversfor(clienthome);
        long serverpeak = servers.empty() ? -1 : statuskb(servers[0], "VmHWM");
        size_t at = client.output.find("town: ");
        std::string counter = counted ? client.output.substr(client.output.rfind("town: ") + 6, 40) : "none";
        counter = counter.substr(0, counter.find('\n'));
        printf("client: %s at the player start, peak %.1f MB; its server's peak %.1f MB\n", counter.c_str(), peak / 1024.0,
               serverpeak / 1024.0);
        if(!counted || at == std::string::npos) printf("the client did not play the map:\n%s\n", client.output.c_str());
        client.stop(SIGTERM, 30);
        for(int pid : serversfor(clienthome)) kill(pid, SIGKILL);
        if(counted) report.add("town_client_peak_over_raw", peak * 1024.0 / raw, 14);
    }
}

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    serverproc::session s(argc, argv, "townprograms");
    if(!s.ok) return 1;
    bigworld::town t(bigworld::LARGE);
    if(!savetown(s.home, t)) return 1;
    std::string file = s.home + "data/base/town/map.ogz";
    long raw = rawbytes(file);
    printf("the town's map: %ld bytes raw\n", raw);
    benchratio::report report;
    serverfigures(report, s, raw);
    if(getenv("DISPLAY")) clientfigures(report, s.home, raw);
    else printf("no display: the client is not started\n");
    s.finish(report);
    return 0;
}
