// The client program's frame rate on the demo map while the map's frame hook
// never ends (run under an X server: sh tests/support/xserver.sh
// build/bench/runawayclient_glbench). A server program runs the demo map,
// copied into the bench's home as base/runaway with a script that makes the
// entity store's per-frame hook loop for ever (bench/runawaymap.h); a
// client program connects to it with a start-up script of the bench's own,
// which counts the frames of the scenario from its first second on. The
// floor is the same client on the plain demo map, interleaved repetition by
// repetition.
//  - runawayhook_client_fps: frames a second with the looping hook, goal at
//    least 30 (llvmpipe with LP_NUM_THREADS=4, which the benchmark sets
//    unless it is set);
//  - runawayhook_client_frame_over_demo: its frame time over the plain
//    map's; its goal is the 30-frame budget (1/30 s) over the plain frame.
#include "ratio.h"
#include "runawaymap.h"
#include "serverproc.h"

#include <algorithm>
#include <atomic>

namespace
{
    typedef std::chrono::steady_clock clock;
    enum { WARMUP_MS = 1000, MEASURE_MS = 3000 };

    struct result
    {
        double ms = 0;
        int frames = 0;
    };

    double ms(clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

    // Counts the scenario's frames (start_frame runs once in each) and
    // logs, once, how many ran in the measuring time after the warm-up.
    std::string counter(int port)
    {
        return "local start_frame, first, frames, told = entity_store.start_frame, nil, 0, false\n"
               "function entity_store.start_frame(...)\n"
               "    local now = CAPI.currtime()\n"
               "    first = first or now\n"
               "    if now - first >= " + std::to_string(WARMUP_MS) + " then frames = frames + 1 end\n"
               "    if not told and now - first >= " + std::to_string(WARMUP_MS + MEASURE_MS) + " then\n"
               "        told = true\n"
               "        CAPI.log(CAPI.WARNING, 'fpsbench: ' .. frames .. ' frames in ' .. (now - first - " + std::to_string(WARMUP_MS) + ") .. ' ms')\n"
               "    end\n"
               "    return start_frame(...)\n"
               "end\n"
               "CAPI.connect('127.0.0.1', " + std::to_string(port) + ")\n";
    }

    // The client's frames on a server just ready on map.
    result frames(const std::string &server, const std::string &client, const std::string &home, const char *map)
    {
        result r;
        serverproc::server s;
        if(!s.start(server, home, map, {}))
        {
            fprintf(stderr, "%s: the server program did not get ready\n", map);
            return r;
        }
        std::string script = home + "count.lua", log = home + "client.log";
        FILE *f = fopen(script.c_str(), "w");
        if(!f) return r;
        fputs(counter(s.port).c_str(), f);
        fclose(f);
        pid_t pid = serverproc::spawn({ client, "-q" + home, "-x" + script }, log);
        auto begun = clock::now();
        while(pid > 0 && ms(clock::now() - begun) < 120000)
        {
            std::string out = runawaymap::slurp(log);
            size_t at = out.find("fpsbench: ");
            if(at != std::string::npos && sscanf(out.c_str() + at, "fpsbench: %d frames in %lf ms", &r.frames, &r.ms) == 2) break;
            if(waitpid(pid, nullptr, WNOHANG) == pid) { pid = -1; break; }
            usleep(100000);
        }
        if(!r.frames) fprintf(stderr, "%s: the client counted no frames; its log:\n%s\n", map, runawaymap::slurp(log).c_str());
        serverproc::stop(pid, 10);
        s.stop();
        return r;
    }
}

int main(int argc, char **argv)
{
    // Another build's programs, for a before-and-after run: the server as
    // the first argument, the client as the second.
    serverproc::session bench(argc, argv, "runawayclientbench");
    if(!bench.ok) return 1;
    std::string client = argc > 2 ? argv[2] : KORVEX_CLIENT_BIN;
    setenv("LP_NUM_THREADS", "4", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if(!runawaymap::make(bench.home))
    {
        fprintf(stderr, "could not copy the demo map\n");
        return 1;
    }
    int reps = benchratio::repetitions(3);
    benchratio::report figures;
    std::vector<double> plain, looping;
    for(int rep = 0; rep < reps; rep++)
    {
        result demo = frames(bench.program, client, bench.home, "base/demo.tar.gz");
        result runaway = frames(bench.program, client, bench.home, "base/runaway.tar.gz");
        printf("rep %d: plain demo map %d frames in %.0f ms, with the looping hook %d frames in %.0f ms\n", rep, demo.frames, demo.ms,
               runaway.frames, runaway.ms);
        fflush(stdout);
        if(demo.frames <= 0 || runaway.frames <= 0) continue;
        plain.push_back(demo.ms / 1e3 / demo.frames);
        looping.push_back(runaway.ms / 1e3 / runaway.frames);
    }
    if(!looping.empty())
    {
        double frame = benchratio::median(looping), floor = benchratio::median(plain);
        printf("client: %.1f frames a second with the looping hook, %.1f on the plain map\n", 1 / frame, 1 / floor);
        figures.summarise("runawayhook_client_frame_over_demo", looping, plain, 1.0 / 30 / floor);
        figures.add("runawayhook_client_fps", 1 / frame, 30);
    }
    bench.finish(figures);
    return 0;
}
