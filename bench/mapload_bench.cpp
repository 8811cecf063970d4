// Loading a map on 8 threads against loading it on one, in interleaved
// repetitions, for generated worlds of about 70,000 cells (just above the
// size from which the vertex arrays are built on threads: smaller maps,
// the demo's among them, build on one thread either way), 350,000, 775,000
// and 3.1 million cells: the whole load a user waits for (the
// octree, then the vertex arrays and everything else the world is made
// ready with). Goals: a load is never slower on more threads (at most 1.0),
// and the largest world loads in at most 0.2 of its one-thread time.
#include "ratio.h"
#include "bigworld.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include "world.h"
#include "worldio.h"

namespace
{
    struct world
    {
        const char *name, *map;
        double goal;
    };

    void loadon(const char *map, int threads)
    {
        var::get("savethreads")->set(threads, false, false);
        if(!load_world(map)) abort();
    }

    // Writes a generated world into the home, as base/NAME.
    void savegenerated(const bigworld::shape &s, const char *map)
    {
        bigworld::generate(s);
        printf("%s: %d cells\n", map, int(allocnodes * 8));
        if(!save_world(map)) abort();
    }

    std::string loadaverage()
    {
        char line[128] = "";
        if(FILE *f = fopen("/proc/loadavg", "r"))
        {
            if(!fgets(line, sizeof(line), f)) line[0] = '\0';
            fclose(f);
        }
        return line;
    }
}

int main()
{
    if(chdir(KORVEX_SOURCE_DIR)) return 1;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    char dir[] = "/tmp/korvex-mapload-XXXXXX";
    std::string home = mkdtemp(dir);
    sethomedir(home.c_str());
    var::get("savebak")->set(0, false, false);
    savegenerated(bigworld::THRESHOLD, "base/bigthreshold");
    savegenerated(bigworld::SMALL, "base/bigsmall");
    savegenerated(bigworld::MEDIUM, "base/bigmedium");
    savegenerated(bigworld::LARGE, "base/biglarge");
    printf("load average before: %s", loadaverage().c_str());
    const world worlds[] = {
        { "70k", "base/bigthreshold", 1.0 },
        { "350k", "base/bigsmall", 1.0 },
        { "775k", "base/bigmedium", 1.0 },
        { "3100k", "base/biglarge", 0.2 },
    };
    benchratio::report report;
    for(const world &w : worlds)
    {
        const char *map = w.map;
        int reps = benchratio::repetitions(w.goal < 1 ? 3 : 9);
        report.compare(std::string("map_load_threads_over_one_") + w.name, reps, [map] { loadon(map, 1); },
                       [map] { loadon(map, 8); }, w.goal);
    }
    printf("load average after: %s", loadaverage().c_str());
    report.finish();
    std::string cmd = "rm -rf '" + home + "'";
    if(system(cmd.c_str())) {}
    return 0;
}
