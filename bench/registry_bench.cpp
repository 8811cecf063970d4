// Logic-entity lookups by unique id: 10^6 lookups of random registered ids
// in registries of 1,000, 10,000 and 100,000 entities, each repetition
// filling each registry in turn and timing only the lookups. A lookup in a
// larger registry costs more however it is built, as its table outgrows
// the processor's nearer caches: the floor is the same lookups, of the same
// ids, in a plain open-addressing table (each slot an id beside its entry,
// linear probing, sized as the registry sizes its table) of as many
// entries, interleaved with the registry's. Goal: the registry's cost at
// 100,000 entities over its cost at 1,000 is at most the plain table's.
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

    // The floor's table: the textbook layout, an id and its entry side by
    // side, at most seven eighths full from 1024 slots up, the home slot
    // the top bits of the id times the golden ratio.
    struct plaintable
    {
        struct slot { int id; const void *entry; };
        std::vector<slot> slots;
        unsigned mask = 0, shift = 32;
        std::vector<char> entries;

        explicit plaintable(int count) : entries(count)
        {
            unsigned size = 1024;
            while(unsigned(count) * 8 > size * 7) size *= 2;
            slots.assign(size, slot { -1, nullptr });
            mask = size - 1;
            for(unsigned s = size; s > 1; s /= 2) shift--;
            for(int uid = 1; uid <= count; uid++)
            {
                unsigned i = home(uid * 7);
                while(slots[i].id >= 0) i = (i + 1) & mask;
                slots[i] = slot { uid * 7, &entries[uid - 1] };
            }
        }

        unsigned home(int id) const { return unsigned(id) * 2654435769u >> shift; }

        const void *find(int id) const
        {
            for(unsigned i = home(id);; i = (i + 1) & mask)
            {
                const slot &s = slots[i];
                if(s.id == id) return s.entry;
                if(s.id < 0) return nullptr;
            }
        }
    };

    template<class F> double timelookups(const std::vector<int> &ids, F find)
    {
        return benchratio::seconds([&] {
            long found = 0;
            for(int id : ids) found += find(id) != nullptr;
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
    std::vector<double> registry[3], plain[3];
    for(int r = 0; r < reps; r++)
    {
        for(int s = 0; s < 3; s++)
        {
            std::vector<int> ids = randomids(SIZES[s]);
            plaintable table(SIZES[s]);
            auto inplain = [&](int id) { return table.find(id); };
            auto inregistry = [](int id) { return LogicSystem::getLogicEntity(id); };
            fill(SIZES[s]);
            // Each table's first pass over the ids warms it, untimed.
            timelookups(ids, inplain);
            plain[s].push_back(timelookups(ids, inplain));
            timelookups(ids, inregistry);
            registry[s].push_back(timelookups(ids, inregistry));
            LogicSystem::clear();
        }
    }
    benchratio::report report;
    report.summarise("registry_lookup_10000_to_1000", registry[1], registry[0], 0);
    report.summarise("plain_table_lookup_10000_to_1000", plain[1], plain[0], 0);
    double floor = report.summarise("plain_table_lookup_100000_to_1000", plain[2], plain[0], 0);
    report.summarise("registry_lookup_100000_to_1000", registry[2], registry[0], floor);
    loopi(3)
        printf("one lookup at %d entities: registry %.1f ns, plain table %.1f ns\n", SIZES[i],
               benchratio::median(registry[i]) * 1e9 / NUMLOOKUPS, benchratio::median(plain[i]) * 1e9 / NUMLOOKUPS);
    report.finish();
    return 0;
}
