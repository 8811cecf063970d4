// The functions of Lua's string and table libraries whose work grows with
// their arguments, made to count it against the budget of the running call
// (kx_lua_budget.h): string.rep, which builds its result at once, so that
// its size is checked before (and repeats an empty string in no time), and
// table.concat, insert, remove, maxn, foreach, foreachi and sort, which
// walk or shift a table inside one C call. Each does what Lua 5.1's does,
// with its messages; the pattern functions are kx_lua_patterns.h's.
#ifndef KORVEX_KX_LUA_COUNTED_H
#define KORVEX_KX_LUA_COUNTED_H

extern "C"
{
#include <lua.h>
}

namespace lua
{
    namespace counted
    {
        // Replaces them in the state's string and table tables.
        void install(lua_State *state);
    }
}

#endif
