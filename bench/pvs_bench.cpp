// Generating the visible sets of a generated map (roomworld.h: a solid
// world of 1024 with a grid of rooms joined by doors, pillars in some) on 1,
// 2, 4 and 8 threads, each run's section compared with the one-thread
// section byte for byte; 10^6 box tests against the sets of one view cell;
// and the cost of a view cell on the generated towns of about 352,000 and
// 3.1 million cells (bench/bigworld.h), in CPU seconds of cells spread over
// each map.
// Goals: 8 threads take at most 1 / (8 x 0.8) of one thread's time (an
// efficiency of at least 0.8); a box test costs at most 4 times the bare
// descent of the world octree to the box's size; a view cell of the large
// town costs at most 3 times one of the small town.
#include "ratio.h"
#include "bigworld.h"

#include <benchmark/benchmark.h>

#include <string>

#include "octa.h"
#include "pvs.h"
#include "pvsbuild.h"
#include "pvsview.h"
#include "renderdata.h"
#include "roomworld.h"
#include "viewcellcost.h"

namespace
{
    uint seed = 1;
    uint nextrandom() { return seed = seed * 1103515245 + 12345; }

    std::string section()
    {
        struct memstream : stream
        {
            std::string data;
            void close() override {}
            bool end() override { return true; }
            int write(const void *buf, int len) override
            {
                data.append((const char *)buf, len);
                return len;
            }
        } m;
        savepvs(&m);
        return m.data;
    }

    double generate(int threads, std::string &bytes)
    {
        var::get("pvsthreads")->set(threads, false, false);
        double s = benchratio::seconds([] { genpvs(32); });
        bytes = section();
        return s;
    }

    struct box { ivec o, s; };

    // The descent any box query makes: to the level where the box
    // straddles two children.
    int descend(const box &b)
    {
        int diff = (b.o.x ^ (b.o.x + b.s.x)) | (b.o.y ^ (b.o.y + b.s.y)) | (b.o.z ^ (b.o.z + b.s.z)), found = 0;
        for(int scale = worldscale - 1; scale >= 0 && !(diff & (1 << scale)); scale--)
            found += ((b.o.x >> scale) & 1) | (((b.o.y >> scale) & 1) << 1) | (((b.o.z >> scale) & 1) << 2);
        return found;
    }

    // A town's view cells, sampled.
    viewcellcost::cost towncells(const bigworld::shape &shape, int samples)
    {
        bigworld::generate(shape);
        allchanged(false);
        viewcellcost::cost c = viewcellcost::measure(samples);
        printf("town of %d cells: %d view cells, %.3f CPU-s a view cell (%d sampled): %.0f CPU-s for the map, %.1f minutes on 8 threads\n",
               allocnodes * 8, c.viewcells, c.cellseconds, samples, c.cellseconds * c.viewcells, c.cellseconds * c.viewcells / 8 / 60);
        return c;
    }
}

int main()
{
    roomworld::make();
    benchratio::report report;
    int reps = benchratio::repetitions(3);
    // The thread counts take turns within each repetition, so a change of
    // load on the machine reaches all of them alike.
    const int THREADS[] = { 1, 2, 4, 8 };
    std::string one;
    std::vector<double> times[4];
    int records = 0;
    for(int r = 0; r < reps; r++) loopi(4)
    {
        std::string bytes;
        times[i].push_back(generate(THREADS[i], bytes));
        if(one.empty()) one = bytes;
        if(bytes != one)
        {
            printf("genpvs on %d threads saved another section\n", THREADS[i]);
            return 1;
        }
        records = getnumviewcells();
    }
    loopi(4)
        printf("genpvs on %d threads: median %.3f s, %d records, section %d bytes, the same as on one thread\n", THREADS[i],
               benchratio::median(times[i]), records, int(one.size()));
    std::vector<double> &single = times[0], &eight = times[3];
    report.summarise("genpvs_8_threads", eight, single, 1 / (8 * 0.8));

    std::vector<box> boxes;
    for(int i = 0; i < 1000000; i++)
    {
        box b;
        loopk(3)
        {
            b.s[k] = 1 + int(nextrandom() >> 16) % 64;
            b.o[k] = int(nextrandom() >> 8) % (worldsize - b.s[k]);
        }
        boxes.push_back(b);
    }
    setviewcell(vec(64 + 48, 64 + 48, 64 + 48));
    report.compare("pvsoccluded", reps,
        [&] {
            int n = 0;
            for(const box &b : boxes) n += descend(b);
            benchmark::DoNotOptimize(n);
        },
        [&] {
            int n = 0;
            for(const box &b : boxes) n += pvsoccluded(b.o, b.s);
            benchmark::DoNotOptimize(n);
        },
        4);

    // Every repetition of a town costs minutes: the towns are sampled once.
    int samples = benchratio::repetitions(12);
    viewcellcost::cost small = towncells(bigworld::SMALL, samples), large = towncells(bigworld::LARGE, samples);
    report.add("genpvs_town_cell_3100k_over_352k", large.cellseconds / small.cellseconds, 3);
    report.finish();
    return 0;
}
