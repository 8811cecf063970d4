// The wire encoding against a plain copy of the same bytes: encoding and
// decoding 10^7 mixed values (integers of every width, unsigned integers,
// floats and short strings), each run reporting its time beside a memcpy of
// the encoded bytes. And 10^6 logic-entity lookups over 5000 registered ids.
#include "kx_lua.h"
#include "logic_system.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <vector>

namespace
{
    enum { NUMVALUES = 10000000, NUMENTITIES = 5000, NUMLOOKUPS = 1000000 };

    enum kind { SMALLINT, SHORTINT, WIDEINT, UINT, FLOAT, TEXT };

    struct value { kind k; int i; float f; };

    const char *const TEXTS[] = { "a", "tag_weapon", "light", "" };

    const std::vector<value> &values()
    {
        static std::vector<value> v;
        if(!v.empty()) return v;
        v.reserve(NUMVALUES);
        uint seed = 12345;
        for(int n = 0; n < NUMVALUES; n++)
        {
            seed = seed * 1103515245 + 12345;
            uint r = seed >> 8;
            switch(r % 20)
            {
                case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: v.push_back({ SMALLINT, int(r % 200) - 100, 0 }); break;
                case 8: case 9: case 10: case 11: v.push_back({ SHORTINT, int(r % 60000) - 30000, 0 }); break;
                case 12: case 13: v.push_back({ WIDEINT, int(r) * 7, 0 }); break;
                case 14: case 15: case 16: v.push_back({ UINT, int(r % 3000000), 0 }); break;
                case 17: case 18: v.push_back({ FLOAT, 0, float(r % 100000) * 0.01f }); break;
                default: v.push_back({ TEXT, int(r % 4), 0 }); break;
            }
        }
        return v;
    }

    void encode(ucharbuf &p)
    {
        for(const value &v : values()) switch(v.k)
        {
            case SMALLINT: case SHORTINT: case WIDEINT: putint(p, v.i); break;
            case UINT: putuint(p, v.i); break;
            case FLOAT: putfloat(p, v.f); break;
            case TEXT: sendstring(TEXTS[v.i], p); break;
        }
    }

    long decode(ucharbuf &p)
    {
        long sum = 0;
        char text[16];
        for(const value &v : values()) switch(v.k)
        {
            case SMALLINT: case SHORTINT: case WIDEINT: sum += getint(p); break;
            case UINT: sum += getuint(p); break;
            case FLOAT: sum += long(getfloat(p)); break;
            case TEXT: getstring(text, p, sizeof(text)); sum += text[0]; break;
        }
        return sum;
    }

    std::vector<uchar> &encoded()
    {
        static std::vector<uchar> bytes;
        if(bytes.empty())
        {
            bytes.resize(size_t(NUMVALUES) * 12);
            ucharbuf p(bytes.data(), bytes.size());
            encode(p);
            bytes.resize(p.len);
        }
        return bytes;
    }

    // The time of one memcpy of all encoded bytes, the yardstick.
    double copyseconds()
    {
        std::vector<uchar> &src = encoded();
        std::vector<uchar> dst(src.size());
        double best = 1e9;
        for(int i = 0; i < 5; i++)
        {
            auto start = std::chrono::steady_clock::now();
            memcpy(dst.data(), src.data(), src.size());
            benchmark::DoNotOptimize(dst.data());
            benchmark::ClobberMemory();
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return best;
    }

    void report(benchmark::State &state, double seconds)
    {
        double copy = copyseconds();
        state.counters["bytes"] = double(encoded().size());
        state.counters["memcpy_ms"] = copy * 1000;
        state.counters["ratio_to_memcpy"] = seconds / copy;
    }

    void BM_Encode(benchmark::State &state)
    {
        std::vector<uchar> out(encoded().size());
        double total = 0;
        for(auto _ : state)
        {
            auto start = std::chrono::steady_clock::now();
            ucharbuf p(out.data(), out.size());
            encode(p);
            benchmark::DoNotOptimize(p.len);
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        report(state, total / state.iterations());
    }
    BENCHMARK(BM_Encode)->Unit(benchmark::kMillisecond)->Iterations(5);

    void BM_Decode(benchmark::State &state)
    {
        std::vector<uchar> &in = encoded();
        double total = 0;
        for(auto _ : state)
        {
            auto start = std::chrono::steady_clock::now();
            ucharbuf p(in.data(), in.size());
            benchmark::DoNotOptimize(decode(p));
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        report(state, total / state.iterations());
    }
    BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->Iterations(5);

    void BM_RegistryLookup(benchmark::State &state)
    {
        int saved = logger::current_level;
        logger::current_level = logger::ERROR;
        lua::engine.create();
        lua::engine.exec("for uid = 1, 5000 do entity_store.add('logic_entity', uid * 7, {}) end");
        lua::engine.pop(0);
        uint seed = 99;
        std::vector<int> ids(NUMLOOKUPS);
        for(int &id : ids)
        {
            seed = seed * 1103515245 + 12345;
            id = int((seed >> 8) % NUMENTITIES + 1) * 7;
        }
        for(auto _ : state)
        {
            long found = 0;
            for(int id : ids) found += LogicSystem::getLogicEntity(id) != nullptr;
            benchmark::DoNotOptimize(found);
            if(found != NUMLOOKUPS) state.SkipWithError("an entity was not found");
        }
        state.counters["lookups"] = NUMLOOKUPS;
        state.counters["registered"] = LogicSystem::count();
        LogicSystem::clear();
        logger::current_level = saved;
    }
    BENCHMARK(BM_RegistryLookup)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
