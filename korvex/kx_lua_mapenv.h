// The environments map scripts run in. Each map gets one of its own: reads
// fall through to the program's globals and writes go to them (so a map may
// still set engine variables, entity classes and the engine's hooks), but
// the map sees its own CAPI, in which the withheld bindings refuse, its own
// _G, and versions of getfenv, setfenv, require, package and debug that
// never hand it the program's own globals, the real CAPI or a way to move
// its functions out of its environment. A registry keeps, for every table
// that is a map's environment, the map's name.
#ifndef KORVEX_KX_LUA_MAPENV_H
#define KORVEX_KX_LUA_MAPENV_H

extern "C"
{
#include <lua.h>
}

namespace lua
{
    namespace mapenv
    {
        // Makes the registry of map environments.
        void install(lua_State *state);

        // Pushes a new environment for the map of this name.
        void push(lua_State *state, const char *name);

        // The map's name when the value at index is a map's environment,
        // else null. The text lives as long as the environment does.
        const char *nameof(lua_State *state, int index);
    }
}

#endif
