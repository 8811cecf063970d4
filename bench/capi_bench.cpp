// The cost of one CAPI call from a script (dispatcher, per-call handle,
// argument reads, result push) against a bare Lua C function doing the same
// work in the same kind of loop. The goal: at most 1.3 times the bare call,
// with the log level at WARNING so that the per-call log line is skipped.
#include "kx_lua.h"

#include <benchmark/benchmark.h>

namespace
{
    const char *const LOOP = "local f = ... for i = 1, 100000 do f(i, 3) end";

    int bare_lsh(lua_State *L)
    {
        int a = (int)luaL_optinteger(L, 1, 0), b = (int)luaL_optinteger(L, 2, 0);
        lua_pushinteger(L, int(uint(a) << (b & 31)));
        return 1;
    }

    void BM_BareFunction(benchmark::State &state)
    {
        lua_State *L = luaL_newstate();
        luaL_openlibs(L);
        luaL_loadstring(L, LOOP);
        int loop = luaL_ref(L, LUA_REGISTRYINDEX);
        for(auto _ : state)
        {
            lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
            lua_pushcfunction(L, bare_lsh);
            lua_call(L, 1, 0);
        }
        state.SetItemsProcessed(state.iterations() * 100000);
        lua_close(L);
    }

    void BM_CapiFunction(benchmark::State &state)
    {
        logger::current_level = logger::WARNING;
        lua::lua_Engine &e = lua::engine;
        e.create();
        e.load(LOOP);
        int loop = e.ref();
        for(auto _ : state)
        {
            e.getref(loop).getg("CAPI").t_getraw("lsh").shift().pop(1);
            e.call(1, 0);
        }
        state.SetItemsProcessed(state.iterations() * 100000);
        e.unref(loop);
    }
}

BENCHMARK(BM_BareFunction)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CapiFunction)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
