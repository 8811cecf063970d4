// The attack of a map whose frame hook never ends (bench/runawaymap.h). The
// good player of attack_bench.cpp joins as soon as the server is ready on it
// and pings for the measuring time, against the same player on the plain
// demo map (the floor), the two interleaved. Goal: the round trip at most
// twice the idle one, measured within 5 s of the map loading. Included by
// attack_bench.cpp after its good player.
#ifndef KORVEX_BENCH_RUNAWAYHOOK_H
#define KORVEX_BENCH_RUNAWAYHOOK_H

#include "runawaymap.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace runawayhook
{
    // How often the server's log says the map's frame hook was stopped (a
    // stop it repeats is logged once, then counted up), and whether it says
    // one was switched off: the figure is of a hook that ran.
    inline int stops(const std::string &log, bool &off)
    {
        int n = 0, repeated = 0;
        for(size_t at = log.find("stopped: it ran past"); at != std::string::npos; at = log.find("stopped: it ran past", at + 1)) n++;
        const std::string again = "failed the same way again, ";
        for(size_t at = log.find(again); at != std::string::npos; at = log.find(again, at + 1))
            repeated = std::max(repeated, atoi(log.c_str() + at + again.size()));
        n += repeated;
        off = log.find("is switched off") != std::string::npos;
        return n;
    }

    // The good player on a server just ready on map; its ping measured
    // from its join on, when the measuring ended (after the ready file),
    // and the server's log.
    inline result measured(const std::string &program, const std::string &home, const char *map, double &endedms, std::string &log)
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
        log = runawaymap::slurp(home + "out.log");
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
            std::string idlelog, hookedlog;
            result idle = measured(program, home, "base/demo.tar.gz", idleended, idlelog);
            result hooked = measured(program, home, "base/runaway.tar.gz", hookedended, hookedlog);
            bool off = false;
            int stopped = stops(hookedlog, off);
            printf("runawayhook, rep %d: idle join %.1f ms, rtt %.2f ms (%d of %d pings); looping hook join %.1f ms, rtt %.2f ms "
                   "(%d of %d pings), measured until %.0f ms after the map loaded; the hook stopped %d times%s\n", rep, idle.join, idle.rtt,
                   idle.pongs, idle.pings, hooked.join, hooked.rtt, hooked.pongs, hooked.pings, hookedended, stopped,
                   off ? ", then switched off" : "");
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
