// Compiled chunks without tail calls. A Lua function that ends with
// "return f(...)" gives its place on the call chain to f, so nothing shows
// afterwards that it ran. The gate of map scripts tells map code by its
// frames on the chain; map code is therefore compiled with every tail call
// made an ordinary call followed by the return that the compiler emits
// after it anyway, which behaves the same but keeps the caller's frame.
#ifndef KORVEX_KX_LUA_TAILCALLS_H
#define KORVEX_KX_LUA_TAILCALLS_H

extern "C"
{
#include <lua.h>
}

namespace lua
{
    // Replaces the Lua function on top of the stack (a chunk, without
    // upvalues) by the same function compiled without tail calls, its
    // nested functions included. False, with a message in its place, when
    // that cannot be done.
    bool withouttailcalls(lua_State *state);
}

#endif
