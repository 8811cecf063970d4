// Finalizers of what scripts make. Lua calls a userdata's __gc from its
// collector, unprotected, wherever the collector takes a step: also while
// the engine pushes a value outside any script call, where a finalizer that
// fails ends the program and one that never ends holds it. newproxy makes
// the only userdata a script can give a finalizer; the host's keeps each
// proxy's metatable out of the scripts' reach: getmetatable gives a stand-in
// whose fields are the metatable's, and a __gc set there becomes a function
// that runs the script's finalizer protected, within the budget of a frame's
// hook (kx_lua_budget.h), held as a frame hook is (kx_lua_framehooks.h):
// its failure logged once, the finalizers switched off when they run away
// again and again. Otherwise newproxy does what Lua 5.1's does.
#ifndef KORVEX_KX_LUA_FINALIZERS_H
#define KORVEX_KX_LUA_FINALIZERS_H

extern "C"
{
#include <lua.h>
}

namespace lua
{
    namespace finalizers
    {
        // Replaces newproxy among the state's globals.
        void install(lua_State *state);
    }
}

#endif
