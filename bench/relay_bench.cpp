// How long a position takes through the server program, from one player to
// the others, with 2, 8, 32, 64 and 127 players in the game (127 remote
// players and the server's own client fill the 128 client numbers), all
// sending their positions at 30 Hz; and how many datagrams the server's
// socket dropped meanwhile (its receive buffer full). The server relays on
// a 33 ms grid, so a position waits at most one period: the goal is a p99
// within the period plus 2 ms and no drop.
//
// The floor, measured in the same run for each count, is a bare ENet relay
// in this process that greets and admits the same players and forwards the
// probe records at once: it is the latency of the transport and of the
// players' own loop. A figure is (subject - floor) over the period, the
// median of the repetitions; the spread goes out beside it.
//
// A record waits for the next world state a time spread evenly over the
// period, so the median latency is the floor's plus half a period, give or
// take the median's error over the records timed: with the 80 records of
// one timed peer in 4 s that error is 0.06 of a period, as large as the
// margin of the goal. Every timed peer sends timed records (loadpeers.h),
// and each run lasts until about RECORDS of them are timed, for the floor
// and the subject alike: the error is then below 0.02 of a period.
#include "cube.h"
#include "gamecodes.h"
#include "packetbuf.h"
#include "ratio.h"
#include "loadpeers.h"
#include "serverproc.h"
#include "barerelay.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace
{
    enum { PERIOD = 33, RECEIVERS = 8, WARMUP_MS = 1000, MEASURE_MS = 4000, JOIN_SECONDS = 60, RECORDS = 1000 };

    // Long enough for RECORDS timed records: each timed peer sends one every
    // one and a half spacings on average.
    int measurems(const loadpeers::peers &load)
    {
        return std::max(int(MEASURE_MS), RECORDS * 3 * loadpeers::PROBESPACING_MS / 2 / load.timed());
    }
    const int COUNTS[] = { 2, 8, 32, 64, 127 };

    double percentile(std::vector<double> v, double p)
    {
        if(v.empty()) return -1;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * v.size()))];
    }

    struct run
    {
        double median = -1, p99 = -1;
        long drops = 0, arrived = 0, expected = 0;
        bool ok = false;
    };

    // Loads a relay on port with count players and times the probes.
    template<class S> run measure(int port, int count, S serve, const std::function<long()> &drops)
    {
        run r;
        loadpeers::peers load(port, count);
        load.login = true;
        load.receivers = RECEIVERS;
        load.probing = false;
        std::atomic<bool> done { false };
        std::thread t([&] { load.run(); });
        std::thread s([&] { while(!done) serve(); });
        auto deadline = loadpeers::clock::now() + std::chrono::seconds(JOIN_SECONDS);
        while(load.joined < count && loadpeers::clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if(load.joined >= count)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(WARMUP_MS));
            long before = drops();
            load.probing = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(measurems(load)));
            load.probing = false;
            // What is still on its way arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(3 * PERIOD));
            r.drops = drops() - before;
            r.ok = true;
        }
        else fprintf(stderr, "%d players: only %d joined\n", count, int(load.joined));
        load.stop = true;
        t.join();
        done = true;
        s.join();
        r.arrived = long(load.latencies.size());
        r.expected = load.expected();
        r.median = benchratio::median(load.latencies.empty() ? std::vector<double>{ -1 } : load.latencies);
        r.p99 = percentile(load.latencies, 0.99);
        return r;
    }

    run floorrun(int count)
    {
        int port = serverproc::freeport();
        barerelay::relay relay(port, count, RECEIVERS);
        return measure(port, count, [&] { relay.serve(); }, [] { return 0L; });
    }

    run subjectrun(const std::string &program, const std::string &home, int count)
    {
        serverproc::server s;
        if(!s.start(program, home, "base/demo.tar.gz", { "-c" + std::to_string(count) }))
        {
            fprintf(stderr, "%d players: the server program did not get ready\n", count);
            return run();
        }
        run r = measure(s.port, count, [] { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }, [&] { return s.drops(); });
        s.stop();
        return r;
    }

    void report(const run &r, const char *what, int count, int rep)
    {
        printf("%3d players, rep %d, %s: %ld of %ld probe receipts, latency median %.2f ms, p99 %.2f ms, %ld datagrams dropped\n", count,
               rep, what, r.arrived, r.expected, r.median, r.p99, r.drops);
        fflush(stdout);
    }
}

int main(int argc, char **argv)
{
    serverproc::session bench(argc, argv, "relaybench");
    if(!bench.ok) return 1;
    const std::string &program = bench.program, &home = bench.home;
    int reps = benchratio::repetitions(3);
    benchratio::report figures;
    for(int count : COUNTS)
    {
        std::vector<double> p99s, medians, floor99s;
        long drops = 0, arrived = 0, expected = 0;
        for(int rep = 0; rep < reps; rep++)
        {
            run f = floorrun(count), s = subjectrun(program, home, count);
            report(f, "bare relay", count, rep);
            report(s, "server", count, rep);
            if(!f.ok || !s.ok || s.p99 < 0 || f.p99 < 0) continue;
            p99s.push_back((s.p99 - f.p99) / PERIOD);
            medians.push_back((s.median - f.median) / PERIOD);
            floor99s.push_back(f.p99);
            drops += s.drops;
            arrived += s.arrived;
            expected += s.expected;
        }
        if(p99s.empty()) continue;
        printf("%3d players: p99 over the period %.3f (%.3f to %.3f), median over the period %.3f, floor p99 %.2f ms; "
               "%ld datagrams dropped, %ld of %ld probe receipts\n", count, benchratio::median(p99s),
               *std::min_element(p99s.begin(), p99s.end()), *std::max_element(p99s.begin(), p99s.end()), benchratio::median(medians),
               benchratio::median(floor99s), drops, arrived, expected);
        std::string n = std::to_string(count);
        figures.add("relay_p99_over_period_" + n + "_players", benchratio::median(p99s), double(PERIOD + 2) / PERIOD);
        figures.add("relay_median_over_period_" + n + "_players", benchratio::median(medians), 0.5 + 2.0 / PERIOD);
        figures.add("relay_dropped_datagrams_" + n + "_players", double(drops), 0);
    }
    bench.finish(figures);
    return 0;
}
