// The lighting run and the light queries. calclight of a generated medium
// map (hills of 32-cells on a 1024 world, eight lights and the sun) on 1,
// 2, 4 and 8 worker threads, the counts taking turns in each repetition;
// every run must give the pages of the one-thread run. An untimed round of
// every count comes first: the first run of a process pays for its page
// faults and its allocator's growth, which once doubled a one-thread time
// and with it the figure. Goal: a parallel efficiency (one thread's time
// over eight times the eight threads' time) of at least 0.8. Then a
// million lightreaching calls on a map with 500 lights along a random walk
// (the floor) and along the diagonal, where the light cache's hash puts
// the columns together.
#include "entities.h"
#include "lighting.h"
#include "lightmap.h"
#include "ratio.h"
#include "vaworlds.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <string>
#include <vector>

namespace
{
    uint seed = 1;
    uint nextrandom() { return seed = seed * 1103515245 + 12345; }
    int randomto(int n) { return int((nextrandom() >> 8) % uint(n)); }

    void setvar(const char *name, int v)
    {
        var::cvar *c = var::get(name);
        if(c && c->type == VAR_I) c->set(v, true, true);
    }

    void addlight(const vec &o, int radius, int r, int g, int b)
    {
        extentity *e = new extentity;
        e->type = ET_LIGHT;
        e->o = o;
        e->attr1 = short(radius);
        e->attr2 = short(r);
        e->attr3 = short(g);
        e->attr4 = short(b);
        e->attr5 = 0;
        entities::storage.add(e);
    }

    void mediummap()
    {
        resetlightmaps(true);
        entities::clear();
        vaworlds::hills(10, 32);
        seed = 7;
        loopi(8) addlight(vec(64 + randomto(896), 64 + randomto(896), 160 + randomto(64)), 384, 255, 220, 180);
        setvar("sunlight", 0x404040);
        setvar("sunlightpitch", 50);
        setvar("skylight", 0x202020);
        setvar("lightprecision", 16);
    }

    std::string pagebytes()
    {
        std::string all;
        loopv(lightmaps) all.append(reinterpret_cast<const char *>(lightmaps[i].data), lightmaps[i].datasize());
        return all;
    }

    double lightrun(int threads, std::string &pages)
    {
        mediummap();
        setvar("lightthreads", threads);
        double s = benchratio::seconds([] { calclight(0); });
        pages = pagebytes();
        return s;
    }

    // The light queries' map: the same hills under 500 lights, and one
    // page so that the world counts as lit.
    void manylights()
    {
        resetlightmaps(true);
        entities::clear();
        vaworlds::hills(10, 32);
        setvar("sunlight", 0);
        setvar("skylight", 0);
        seed = 11;
        loopi(500) addlight(vec(randomto(1024), randomto(1024), 140 + randomto(100)), 64 + randomto(64), 200, 200, 200);
        newlightmap(LM_DIFFUSE, true);
        clearlightcache();
    }

    // Targets a step of 8 apart: in random directions, or along x = y.
    std::vector<vec> walk(bool diagonal, int n)
    {
        std::vector<vec> targets;
        vec p(512, 512, 160);
        seed = 3;
        for(int i = 0; i < n; i++)
        {
            if(diagonal)
            {
                float t = float((i * 8) % 1024);
                p = vec(t, t, 160);
            }
            else
            {
                float a = (nextrandom() >> 8) % 3600 * 0.1f * RAD;
                p.x = clamp(p.x + 8 * cosf(a), 0.0f, 1023.0f);
                p.y = clamp(p.y + 8 * sinf(a), 0.0f, 1023.0f);
            }
            targets.push_back(p);
        }
        return targets;
    }

    void queries(const std::vector<vec> &targets)
    {
        vec sum(0, 0, 0);
        for(const vec &t : targets)
        {
            vec colour, dir;
            lightreaching(t, colour, dir);
            sum.add(colour);
        }
        benchmark::DoNotOptimize(sum);
    }
}

int main()
{
    benchratio::report report;
    int reps = benchratio::repetitions(3);
    const int THREADS[] = { 1, 2, 4, 8 };
    std::string one;
    std::vector<double> times[4];
    for(int r = -1; r < reps; r++) loopi(4)
    {
        std::string pages;
        double s = lightrun(THREADS[i], pages);
        if(r >= 0) times[i].push_back(s);
        if(one.empty()) one = pages;
        if(pages != one)
        {
            printf("calclight on %d threads gave other pages than on one\n", THREADS[i]);
            return 1;
        }
    }
    loopi(4)
    {
        double speedup = benchratio::median(times[0]) / benchratio::median(times[i]);
        printf("calclight on %d threads: median %.3f s, speed-up %.2f, efficiency %.2f, %d pages as on one thread\n",
               THREADS[i], benchratio::median(times[i]), speedup, speedup / THREADS[i], lightmaps.length());
    }
    std::vector<double> efficiency;
    for(int r = 0; r < reps; r++) efficiency.push_back(times[0][r] / (8 * times[3][r]));
    printf("calclight_8_threads_efficiency: %d repetitions, median %.3f (%.3f to %.3f)\n", reps, benchratio::median(efficiency),
           *std::min_element(efficiency.begin(), efficiency.end()), *std::max_element(efficiency.begin(), efficiency.end()));
    report.add("calclight_8_threads_efficiency", benchratio::median(efficiency), 0.8);

    manylights();
    std::vector<vec> randomwalk = walk(false, 1000000), diagonal = walk(true, 1000000);
    report.compare("lightreaching_diagonal_against_random", reps, [&] { queries(randomwalk); }, [&] { queries(diagonal); }, 1.5);
    resetlightmaps(true);
    entities::clear();
    report.finish();
    return 0;
}
