// The cost of one CAPI call from a script (dispatcher, per-call handle,
// argument reads, result push) against a bare Lua C function doing the same
// work in the same kind of loop. Goal: at most 1.3 times the bare call,
// with the log level at WARNING so that the per-call log line is skipped.
#include "ratio.h"
#include "kx_lua.h"

namespace
{
    const char *const LOOP = "local f = ... for i = 1, 100000 do f(i, 3) end";

    int bare_lsh(lua_State *L)
    {
        int a = (int)luaL_optinteger(L, 1, 0), b = (int)luaL_optinteger(L, 2, 0);
        lua_pushinteger(L, int(uint(a) << (b & 31)));
        return 1;
    }
}

int main()
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadstring(L, LOOP);
    int bareloop = luaL_ref(L, LUA_REGISTRYINDEX);

    logger::current_level = logger::WARNING;
    lua::lua_Engine &e = lua::engine;
    e.create();
    e.load(LOOP);
    int capiloop = e.ref();

    benchratio::report report;
    report.compare("capi_call", benchratio::repetitions(15),
                   [&] {
                       lua_rawgeti(L, LUA_REGISTRYINDEX, bareloop);
                       lua_pushcfunction(L, bare_lsh);
                       lua_call(L, 1, 0);
                   },
                   [&] {
                       e.getref(capiloop).getg("CAPI").t_getraw("lsh").shift().pop(1);
                       e.call(1, 0);
                   },
                   1.3);
    e.unref(capiloop);
    lua_close(L);
    report.finish();
    return 0;
}
