// The hooks the engine calls at every frame or slice. Each call runs with
// the frame's budget (kx_lua_budget.h); a hook stopped for running past it
// several calls in a row is switched off, with a message naming the map
// whose script ran last, and the engine stops calling it until another
// map's script runs.
#ifndef KORVEX_KX_LUA_FRAMEHOOKS_H
#define KORVEX_KX_LUA_FRAMEHOOKS_H

namespace lua
{
    namespace framehooks
    {
        enum { STOPSINAROW = 3 };

        // Whether the engine calls the hook table.function (a global
        // function when table is null) this frame.
        bool on(const char *table, const char *function);

        // How its call ended: stopped for running past its budget or not.
        void ended(const char *table, const char *function, bool overran);
    }
}

#endif
