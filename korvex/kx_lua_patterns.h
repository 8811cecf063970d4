// The string library's pattern functions (find, match, gmatch, gsub and
// gfind, gmatch's old name), as Lua 5.1 defines them, but with a matcher of
// the host's own. Lua's matcher backtracks without limit inside one C call,
// where no instruction count reaches it: one pattern on a few thousand
// characters can run for hours. This one counts its steps against the
// budget of the running call (kx_lua_budget.h), so a call that matches too
// long is stopped like one that runs too many instructions, and it keeps
// its recursion within a fixed depth ("pattern too complex") instead of
// running the C stack out. Results and error messages are Lua's own.
#ifndef KORVEX_KX_LUA_PATTERNS_H
#define KORVEX_KX_LUA_PATTERNS_H

extern "C"
{
#include <lua.h>
}

namespace lua
{
    namespace patterns
    {
        // Replaces the pattern functions in the state's string table.
        void install(lua_State *state);
    }
}

#endif
