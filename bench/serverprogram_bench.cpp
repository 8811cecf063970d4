// The server program: how long it takes from its start to its ready file,
// against loading the same map in this process without a network (for the
// demo map and for a large one of the kind players run: a lit town of 35
// houses with some 1,500 logic entities, townmap.h). The demo's load is
// small beside the program's own start, so its figure takes that start (the
// same program on an empty map) off first: ready_demo_map_vs_inprocess is
// the map's part of the program's time against the same load here, goal
// at most 1. Then how long the server's slices take on the demo map while
// 32 peers on the loopback, logged in as clients log in, send their
// positions at 30 Hz; and how long a position takes from one peer, through
// the server's relay, to another.
#include "cube.h"
#include "world.h"
#include "worldio.h"
#include "server.h"
#include "clientinfo.h"
#include "gameserver.h"
#include "game.h"
#include "kx_lua.h"
#include "kx_world.h"
#include "message_system.h"
#include "model.h"
#include "models.h"
#include "ratio.h"
#include "loadpeers.h"
#include "ownserver.h"
#include "townmap.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{
    enum { PEERS = 32, SLICE_PERIOD = 33, SLICE_SECONDS = 10, JOIN_SECONDS = 30, LIGHTTHREADS = 6 };

    // Where the figures go; the program's own output goes nowhere.
    FILE *figures = nullptr;


    int freeport()
    {
        for(int port = 42000 + int(getpid() % 1000); port < 60000; port += 11)
        {
            ENetAddress a = { 0, enet_uint16(port) };
            enet_address_set_host_ip(&a, "127.0.0.1");
            if(ENetHost *h = enet_host_create(&a, 1, 1, 0, 0)) { enet_host_destroy(h); return port; }
        }
        return 0;
    }

    bool exists(const std::string &path)
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    // The server program on the map, its output nowhere; the seconds from
    // its start to its ready file, or -1 when it never got ready.
    double untilready(const std::string &home, const char *map)
    {
        std::string ready = home + "SERVER_READY";
        unlink(ready.c_str());
        std::string q = "-q" + home, m = std::string("-m") + map, j = "-j" + std::to_string(freeport());
        const char *argv[] = { KORVEX_SERVER_BIN, q.c_str(), "-i127.0.0.1", j.c_str(), m.c_str(), nullptr };
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid;
        auto start = loadpeers::clock::now();
        int failed = posix_spawn(&pid, KORVEX_SERVER_BIN, &files, nullptr, const_cast<char **>(argv), environ);
        posix_spawn_file_actions_destroy(&files);
        if(failed) return -1;
        bool got = false;
        while(!(got = exists(ready)) && std::chrono::duration<double>(loadpeers::clock::now() - start).count() < 60)
        {
            if(waitpid(pid, nullptr, WNOHANG) == pid) return -1;
            usleep(500);
        }
        double took = std::chrono::duration<double>(loadpeers::clock::now() - start).count();
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return got ? took : -1;
    }

    // What the server does to start the map, in this process: the script
    // state exists already, as it does in the server before its first map.
    void loadhere(const char *map)
    {
        if(!world::set_map(map)) fprintf(stderr, "the map %s did not load in-process\n", map);
    }

    // A map loaded again in this process would find its models in the
    // registry, where the server program, fresh from its start, reads and
    // builds each of them: they go before each timed load, so that the
    // floor does the whole of the program's map load.
    void forgetmodels()
    {
        static std::vector<std::string> names;
        names.clear();
        eachmodel([](model *m) { names.push_back(m->name()); });
        for(const std::string &name : names) clearmodel(name.c_str());
    }

    // The program's time to ready holds what only a program of its own
    // does and the floor leaves out: its start and the loading of its
    // libraries (about 16 ms for the demo map's run), the script library
    // (about 4 ms) and the main loop's first period, which passes before
    // the first map loads (33 ms). The rest is the map load both do.
    // With fixedstart (a map of nothing), the program's time on it, taken in
    // the same repetitions, is the floor of its own start: the figure is
    // the median time to ready less the median start, against the median
    // load here (the difference of two medians, as a start varies by more
    // than the demo's load from one run to the next).
    void startup(benchratio::report &r, const std::string &home, const char *name, const char *map, double goal,
                 const char *fixedstart = nullptr)
    {
        int reps = benchratio::repetitions(fixedstart ? 15 : 5);
        std::vector<double> subjects, floors, starts;
        loadhere(map);
        for(int i = 0; i < reps; i++)
        {
            forgetmodels();
            floors.push_back(benchratio::seconds([&] { loadhere(map); }));
            subjects.push_back(untilready(home, map));
            if(fixedstart) starts.push_back(untilready(home, fixedstart));
            if(subjects.back() < 0 || (fixedstart && starts.back() < 0))
            {
                fprintf(stderr, "%s: the server program did not get ready\n", name);
                return;
            }
        }
        benchratio::printto(figures, [&] {
            if(!fixedstart)
            {
                r.summarise(name, subjects, floors, goal);
                return;
            }
            double ready = benchratio::median(subjects), start = benchratio::median(starts), here = benchratio::median(floors);
            printf("%s: %d repetitions, ready median %.3f ms, the program's start on an empty map %.3f ms, the load here %.3f ms\n",
                   name, reps, ready * 1e3, start * 1e3, here * 1e3);
            r.add(name, (ready - start) / here, goal);
        });
    }

    // The map base/empty under home: a small world with nothing in it and
    // a script that makes nothing.
    bool makeempty(const std::string &home)
    {
        std::string dir = home + "data/base/empty";
        mkdir(dir.c_str(), 0700);
        emptymap(10, true, nullptr, false);
        return save_world("base/empty/map") && townmap::writetext(dir + "/map.lua", "-- Nothing: the program's own start.\n");
    }

    double percentile(std::vector<double> v, double p)
    {
        if(v.empty()) return -1;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * v.size()))];
    }

    // The server's slices on the demo map while the peers send, paced as
    // the server paces them; the milliseconds each took, from a second
    // after every peer got in.
    std::vector<double> slices(loadpeers::peers &load)
    {
        std::vector<double> took;
        load.login = true;
        load.probing = false;
        std::thread t([&] { load.run(); });
        auto next = loadpeers::clock::now();
        auto deadline = next + std::chrono::seconds(JOIN_SECONDS);
        loadpeers::clock::time_point from, end;
        for(bool in = false;; )
        {
            std::this_thread::sleep_until(next);
            next += std::chrono::milliseconds(SLICE_PERIOD);
            auto start = loadpeers::clock::now();
            serverslice(true, 0);
            if(lastmillis) game::updateworld();
            double ms = std::chrono::duration<double, std::milli>(loadpeers::clock::now() - start).count();
            if(!in && (load.joined >= PEERS || start > deadline))
            {
                in = true;
                if(load.joined < PEERS) fprintf(figures, "slices: only %d of %d peers got in\n", int(load.joined), PEERS);
                from = start + std::chrono::seconds(1);
                end = from + std::chrono::seconds(SLICE_SECONDS);
            }
            if(!in || start < from) continue;
            if(start >= end) break;
            load.probing = true;
            took.push_back(ms);
        }
        load.stop = true;
        t.join();
        return took;
    }

    void serving(benchratio::report &r)
    {
        if(!ownserver::start(freeport(), PEERS, "base/demo.tar.gz"))
        {
            fprintf(figures, "slices: the server did not start on the demo map\n");
            return;
        }
        loadpeers::peers load(serverport, PEERS);
        std::vector<double> took = slices(load);
        double median = benchratio::median(took), p99 = percentile(took, 0.99);
        double latency = load.latencies.empty() ? -1 : benchratio::median(load.latencies), latency99 = percentile(load.latencies, 0.99);
        fprintf(figures, "slices: %d with %d peers, median %.3f ms, p99 %.3f ms, longest %.3f ms\n", int(took.size()), PEERS,
                median, p99, percentile(took, 1));
        fprintf(figures, "relay: %d positions, latency median %.1f ms, p99 %.1f ms\n", int(load.latencies.size()), latency,
                latency99);
        r.add("server_slice_p99_ms", p99, 5);
        r.add("relay_latency_p99_ms", latency99, 40);
        ownserver::stop();
    }
}

int main()
{
    if(chdir(KORVEX_SOURCE_DIR) || enet_initialize() < 0) return 1;
    enet_time_set(0);
    logger::current_level = logger::ERROR;
    char dir[] = "/tmp/korvex-serverbench-XXXXXX";
    if(!mkdtemp(dir)) return 1;
    std::string home = std::string(dir) + "/";
    sethomedir(home.c_str());
    // The server's messages go to standard output; the figures go to the
    // copy of it made here, the rest nowhere (unless BENCHLOG is set).
    int copy = dup(1);
    if(!getenv("BENCHLOG") && !freopen("/dev/null", "w", stdout)) return 1;
    lua::engine.create();
    MessageSystem::MessageManager::registerAll();
    figures = fdopen(copy, "w");
    // The town is lit on as many threads as the machine's other work leaves.
    int pages = 0;
    bool made = townmap::make(home, "large", LIGHTTHREADS, pages);
    benchratio::report r;
    if(made)
    {
        struct stat st;
        long bytes = stat((home + "data/base/large/map.ogz").c_str(), &st) ? -1 : long(st.st_size);
        fprintf(figures, "large: the town, %d cells in its octree, %d lightmap pages, a map file of %ld bytes\n", int(allocnodes * 8),
                pages, bytes);
        if(makeempty(home)) startup(r, home, "ready_demo_map_vs_inprocess", "base/demo.tar.gz", 1, "base/empty.tar.gz");
        else fprintf(figures, "the empty map could not be made\n");
        startup(r, home, "ready_large_vs_inprocess", "base/large.tar.gz", 1.5);
        serving(r);
        benchratio::printto(figures, [&] { r.finish(); });
    }
    else fprintf(figures, "the large map could not be made\n");
    fclose(figures);
    std::string clean = std::string("rm -rf '") + dir + "'";
    return system(clean.c_str()) || !made ? 1 : 0;
}
