// Bindings that code arriving with a map may not call. A map's own script
// comes with maps people download, so it runs in an environment of its own,
// and every function it makes and every chunk it compiles keeps that
// environment. While such a function is active on the call chain (in the
// running coroutine or any that resumed it), wherever it was called from -
// map.lua itself, or a hook the engine calls later that the map set - the
// dispatcher refuses every binding that writes files, mounts archives,
// changes or ends the session, ends the program or keeps code to run later.
// The map's own view of CAPI holds refusals in their place, so a map that
// hands the engine one of them as a hook gets nothing from it either. The
// list is by name: a binding added later is gated by adding its name here.
#ifndef KORVEX_KX_LUA_GATE_H
#define KORVEX_KX_LUA_GATE_H

extern "C"
{
#include <lua.h>
}

namespace lua
{
    // Runs a map's script file (an engine path), errors reported, in a new
    // environment of that map (named by mapname, else by the path); false
    // when it could not be loaded or failed.
    bool runmapscript(const char *path, const char *mapname = nullptr);

    // Whether the binding of this name is withheld from map scripts.
    bool deniedtomaps(const char *name);

    namespace gate
    {
        // Sets the state up for map environments: their registry and the
        // coroutine functions that keep track of who resumed whom.
        void install(lua_State *state);

        // The name of the map whose code is active on the call chain of
        // state, or null when none is.
        const char *activemap(lua_State *state);

        // For a chunk just compiled onto the top of the stack: when map code
        // is active, the chunk becomes code of that map. False, with a
        // message in its place, when it could not be.
        bool adopt(lua_State *state);

        // A map's refusal of a withheld binding, raised as a script error.
        int refuse(lua_State *state, const char *name);
    }
}

#endif
