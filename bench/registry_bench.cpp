// Logic-entity lookups by unique id: 10^6 lookups of random registered ids
// in registries of 1,000, 10,000 and 100,000 entities, each repetition
// filling each registry in turn and timing only the lookups. Goal: a lookup
// at 100,000 entities costs at most 2 times one at 1,000.
#include "ratio.h"
#include "kx_lua.h"
#include "logic_system.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace
{
    enum { NUMLOOKUPS = 1000000 };
    const int SIZES[] = { 1000, 10000, 100000 };

    void fill(int entities)
    {
        lua::engine.exec(("for uid = 1, " + std::to_string(entities) + " do entity_store.add('logic_entity', uid * 7, {}) end").c_str());
        lua::engine.pop(0);
        if(LogicSystem::count() != entities) abort();
    }

    std::vector<int> randomids(int entities)
    {
        uint seed = 99;
        std::vector<int> ids(NUMLOOKUPS);
        for(int &id : ids)
        {
            seed = seed * 1103515245 + 12345;
            id = int((seed >> 8) % entities + 1) * 7;
        }
        return ids;
    }

    double timelookups(const std::vector<int> &ids)
    {
        return benchratio::seconds([&] {
            long found = 0;
            for(int id : ids) found += LogicSystem::getLogicEntity(id) != nullptr;
            benchmark::DoNotOptimize(found);
            if(found != NUMLOOKUPS) abort();
        });
    }
}

int main()
{
    logger::current_level = logger::ERROR;
    lua::engine.create();
    int reps = benchratio::repetitions(7);
    std::vector<double> times[3];
    for(int r = 0; r < reps; r++)
    {
        for(int s = 0; s < 3; s++)
        {
            fill(SIZES[s]);
            std::vector<int> ids = randomids(SIZES[s]);
            timelookups(ids);
            times[s].push_back(timelookups(ids));
            LogicSystem::clear();
        }
    }
    benchratio::report report;
    report.summarise("registry_lookup_10000_to_1000", times[1], times[0], 0);
    report.summarise("registry_lookup_100000_to_1000", times[2], times[0], 2.0);
    printf("one lookup at 1,000 entities: %.1f ns\n", benchratio::median(times[0]) * 1e9 / NUMLOOKUPS);
    report.finish();
    return 0;
}
