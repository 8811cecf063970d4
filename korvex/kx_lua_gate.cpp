#include "cube.h"
#include "kx_lua_gate.h"
#include "kx_lua.h"
#include "kx_lua_coroutines.h"
#include "kx_lua_mapenv.h"
#include "kx_lua_tailcalls.h"

namespace lua
{
    // Files written (configuration, images, exports, maps), archives
    // mounted, sessions and maps changed, the program ended, and code kept
    // to run later as the user's own (key binds, the command line's action).
    static const char *const MAPDENIED[] =
    {
        "writecfg", "textsave", "screenshot", "movie", "writeobj", "gendds", "flipnormalmapy", "mergenormalmaps",
        "do_upload", "savemap", "savecurrentmap", "export_entities",
        "addzip", "removezip",
        "connect", "lanconnect", "disconnect", "localconnect", "localdisconnect", "map", "newmap", "restart_map",
        "quit", "force_quit",
        "bind", "prompt",
    };

    bool deniedtomaps(const char *name)
    {
        if(!name) return false;
        for(const char *denied : MAPDENIED) if(!strcmp(name, denied)) return true;
        return false;
    }

    namespace gate
    {
        void install(lua_State *state)
        {
            mapenv::install(state);
            coroutines::install(state);
        }

        int refuse(lua_State *state, const char *name)
        {
            return luaL_error(state, "%s is not available to map scripts", name ? name : "this function");
        }

        // Pushes onto state the environment of the innermost map function
        // on thread's call chain; false when there is none. A lost tail
        // call has no function to ask, but map code makes none.
        static bool pushmapenvof(lua_State *thread, lua_State *state)
        {
            lua_Debug ar;
            if(!lua_checkstack(thread, 3)) return false;
            for(int level = 0; lua_getstack(thread, level, &ar); level++)
            {
                if(!lua_getinfo(thread, "f", &ar)) continue;
                if(lua_isfunction(thread, -1) && !lua_iscfunction(thread, -1))
                {
                    lua_getfenv(thread, -1);
                    if(mapenv::nameof(thread, -1))
                    {
                        lua_remove(thread, -2);
                        if(thread != state) lua_xmove(thread, state, 1);
                        return true;
                    }
                    lua_pop(thread, 1);
                }
                lua_pop(thread, 1);
            }
            return false;
        }

        // The running thread first, then each that resumed it, innermost
        // first.
        static bool pushactivemapenv(lua_State *state)
        {
            if(pushmapenvof(state, state)) return true;
            for(int i = coroutines::resumers() - 1; i >= 0; i--)
                if(pushmapenvof(coroutines::resumer(i), state)) return true;
            return false;
        }

        const char *activemap(lua_State *state)
        {
            if(!pushactivemapenv(state)) return nullptr;
            const char *name = mapenv::nameof(state, -1);
            lua_pop(state, 1);
            return name;
        }

        bool adopt(lua_State *state)
        {
            if(!pushactivemapenv(state)) return true;
            lua_insert(state, -2);
            if(!withouttailcalls(state))
            {
                lua_remove(state, -2);
                return false;
            }
            lua_insert(state, -2);
            lua_setfenv(state, -2);
            return true;
        }
    }

    bool runmapscript(const char *path, const char *mapname)
    {
        int top = engine.gettop();
        bool ran = engine.loadf(path, true);
        lua_State *state = engine.state();
        if(ran && !withouttailcalls(state))
        {
            logger::log(logger::ERROR, "%s: %s\n", path, lua_tostring(state, -1));
            ran = false;
        }
        if(ran)
        {
            mapenv::push(state, mapname ? mapname : path);
            lua_setfenv(state, -2);
            ran = engine.pcall(0, 0);
        }
        engine.popto(top);
        return ran;
    }
}
