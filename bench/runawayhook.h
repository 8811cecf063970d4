// The attack of a map whose frame hook never ends (bench/runawaymap.h). The
// good player of attack_bench.cpp joins as soon as the server is ready on it
// and pings for the measuring time, against the same player on the plain
// demo map (the floor), the two interleaved. Goal: the round trip at most
// twice the idle one, measured within 5 s of the map loading. Included by
// attack_bench.cpp after its good player.
#ifndef KORVEX_BENCH_RUNAWAYHOOK_H
#define KORVEX_BENCH_RUNAWAYHOOK_H

#include "runawaymap.h"

#include <string>
#include <vector>

namespace runawayhook
{
    // The good player on a server just ready on map; its ping measured
    // from its join on, and when the measuring ended, after the ready file.
    inline result measured(const std::string &program, const std::string &home, const char *map, double &endedms)
    {
        serverproc::server s;
        if(!s.start(program, home, map, {}))
        {
            fprintf(stderr, "%s: the server program did not get ready\n", map);
            return result();
        }
        auto ready = clock::now();
        std::atomic<bool> stop { false };
        result r = goodplayer(s.port, stop);
        endedms = ms(clock::now() - ready);
        s.stop();
        return r;
    }

    inline void figure(const std::string &program, const std::string &home, benchratio::report &figures, int reps)
    {
        if(!runawaymap::make(home))
        {
            fprintf(stderr, "runawayhook: could not copy the demo map\n");
            return;
        }
        std::vector<double> rtts;
        for(int rep = 0; rep < reps; rep++)
        {
            double idleended = 0, hookedended = 0;
            result idle = measured(program, home, "base/demo.tar.gz", idleended);
            result hooked = measured(program, home, "base/runaway.tar.gz", hookedended);
            printf("runawayhook, rep %d: idle join %.1f ms, rtt %.2f ms (%d of %d pings); looping hook join %.1f ms, rtt %.2f ms "
                   "(%d of %d pings), measured until %.0f ms after the map loaded\n", rep, idle.join, idle.rtt, idle.pongs, idle.pings,
                   hooked.join, hooked.rtt, hooked.pongs, hooked.pings, hookedended);
            fflush(stdout);
            if(!idle.ok || idle.rtt <= 0) continue;
            rtts.push_back((hooked.ok ? hooked.rtt : MEASURE_MS) / idle.rtt);
        }
        if(rtts.empty()) return;
        printf("runawayhook: rtt over idle %.2f (%.2f to %.2f)\n", benchratio::median(rtts), *std::min_element(rtts.begin(), rtts.end()),
               *std::max_element(rtts.begin(), rtts.end()));
        figures.add("attack_runawayhook_ping_over_idle", benchratio::median(rtts), 2);
    }
}

#endif
