// coroutine.resume and coroutine.wrap as Lua's own, but keeping the chain of
// threads that resumed the running one: a coroutine's own call chain ends at
// its first function, and what called resume is part of the chain too when
// the gate of map scripts asks who is running.
#ifndef KORVEX_KX_LUA_COROUTINES_H
#define KORVEX_KX_LUA_COROUTINES_H

extern "C"
{
#include <lua.h>
}

namespace lua
{
    namespace coroutines
    {
        // Replaces resume and wrap in the coroutine table.
        void install(lua_State *state);

        // The threads waiting in resume now; 0 is the outermost. Read from
        // a signal handler too (the budget's timer), so kept in step with
        // every change.
        int resumers();
        lua_State *resumer(int i);
        // The thread that resumer i resumed.
        lua_State *resumed(int i);
    }
}

#endif
