// What scripts may load as code. Lua's own loaders open any file on disk
// and accept precompiled chunks, whose checker is no safety boundary; the
// script state replaces them with loaders that read only through the
// engine's file rules (the home directory, the package directories and the
// data tree, by relative names that cannot climb out) and that refuse
// precompiled chunks. Maps bring scripts of their own, so this holds for
// every script. Lua's print writes to the log like every log line's text:
// no control bytes but the script's own line ends and tabs.
#ifndef KORVEX_KX_LUA_SANDBOX_H
#define KORVEX_KX_LUA_SANDBOX_H

extern "C"
{
#include <lua.h>
}

#include <cstddef>

namespace lua
{
    namespace sandbox
    {
        // Replaces loadfile, dofile, loadstring, load, print and the Lua
        // searcher of require, and takes the native loaders and debug.debug
        // (which runs standard input) away, on the state's globals.
        void install(lua_State *state);

        // luaL_loadbuffer that refuses a precompiled chunk with a message;
        // the chunk's environment is the gate's choice (kx_lua_gate.h), the
        // user's when foruser is set.
        int loadtext(lua_State *state, const char *text, size_t len, const char *chunkname, bool foruser = false);

        // Whether a chunk of these first bytes is precompiled; a first line
        // starting with '#' is skipped, as the loader of files skips it.
        bool precompiled(const char *text, size_t len);
    }
}

#endif
