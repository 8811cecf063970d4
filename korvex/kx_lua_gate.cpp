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
    // to run later as the user's own (key binds, the command line's action,
    // and the key map, whose names the saved binds go by).
    static const char *const MAPDENIED[] =
    {
        "writecfg", "textsave", "screenshot", "movie", "writeobj", "gendds", "flipnormalmapy", "mergenormalmaps",
        "do_upload", "savemap", "savecurrentmap", "export_entities",
        "addzip", "removezip",
        "connect", "lanconnect", "disconnect", "localconnect", "localdisconnect", "map", "newmap", "restart_map",
        "quit", "force_quit",
        "bind", "keymap", "prompt",
    };

    bool deniedtomaps(const char *name)
    {
        if(!name) return false;
        for(const char *denied : MAPDENIED) if(!strcmp(name, denied)) return true;
        return false;
    }

    namespace gate
    {
        // Registry keys: the environment of the map whose script ran last
        // and the function that runs a call with its rights, the one that
        // runs a call with the user's, the library's environment, and the
        // numbers by which kept texts name the maps that handed them over
        // (both ways, neither keeping a map's environment alive).
        static char CURRENTMAP, MAPRUNNER, USERRUNNER, LIBRARYENV, PROGRAM, MAPNUMBERS, NUMBEREDMAPS;
        static bool maprun = false;
        static int maps = 0;
        // Never reset: a number taken in one state names no map of another.
        static int lastnumber = 0;

        static void pushregistered(lua_State *state, char *key)
        {
            lua_pushlightuserdata(state, key);
            lua_rawget(state, LUA_REGISTRYINDEX);
        }

        static void setregistered(lua_State *state, char *key)
        {
            lua_pushlightuserdata(state, key);
            lua_insert(state, -2);
            lua_rawset(state, LUA_REGISTRYINDEX);
        }

        // The frames that carry rights: a call run on behalf of an owner
        // (upvalue 1: a map's environment, or false for the user) with the
        // function as its first argument, and a function kept with its
        // owner's rights (upvalue 2). Their frames stay on the call chain
        // for as long as the call runs, whatever it does.
        static int l_runas(lua_State *state)
        {
            lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
            return lua_gettop(state);
        }

        static int l_keptas(lua_State *state)
        {
            lua_pushvalue(state, lua_upvalueindex(2));
            lua_insert(state, 1);
            lua_call(state, lua_gettop(state) - 1, LUA_MULTRET);
            return lua_gettop(state);
        }

        static bool carriesrights(lua_CFunction f) { return f == l_runas || f == l_keptas; }

        static void setweaktable(lua_State *state, char *key, const char *mode)
        {
            lua_newtable(state);
            lua_newtable(state);
            lua_pushstring(state, mode);
            lua_setfield(state, -2, "__mode");
            lua_setmetatable(state, -2);
            setregistered(state, key);
        }

        void install(lua_State *state)
        {
            maprun = false;
            maps++;
            mapenv::install(state);
            coroutines::install(state);
            lua_pushboolean(state, 0);
            lua_pushcclosure(state, l_runas, 1);
            setregistered(state, &USERRUNNER);
            lua_pushvalue(state, LUA_GLOBALSINDEX);
            setregistered(state, &PROGRAM);
            setweaktable(state, &MAPNUMBERS, "k");
            setweaktable(state, &NUMBEREDMAPS, "v");
        }

        bool maphasrun() { return maprun; }
        int mapsrun() { return maps; }

        const char *currentmap(lua_State *state)
        {
            if(!maprun) return nullptr;
            pushregistered(state, &CURRENTMAP);
            const char *name = mapenv::nameof(state, -1);
            lua_pop(state, 1);
            return name;
        }

        int refuse(lua_State *state, const char *name)
        {
            return luaL_error(state, "%s is not available to map scripts", name ? name : "this function");
        }

        // For the function on top of thread's stack: pushes the owner its
        // rights come from, when it has any (a map's environment, or false
        // for the user).
        static bool pushowner(lua_State *thread)
        {
            if(lua_iscfunction(thread, -1))
            {
                if(!carriesrights(lua_tocfunction(thread, -1))) return false;
                return lua_getupvalue(thread, -1, 1) != nullptr;
            }
            if(!lua_isfunction(thread, -1)) return false;
            lua_getfenv(thread, -1);
            if(mapenv::nameof(thread, -1)) return true;
            lua_pop(thread, 1);
            return false;
        }

        // What the call chain holds: whose rights (the innermost map's,
        // whose environment was pushed), whether a map's own code runs on
        // it, and whether the user's rights were given.
        struct chain
        {
            bool map = false, mapcode = false, user = false;
        };

        // Walks thread's call chain, innermost first, into c; the first map
        // whose rights hold goes onto state. A lost tail call has no
        // function to ask, but map code makes none, and the frames that
        // carry rights are native.
        static void walk(lua_State *thread, lua_State *state, chain &c)
        {
            lua_Debug ar;
            if(!lua_checkstack(thread, 4)) return;
            for(int level = 0; lua_getstack(thread, level, &ar); level++)
            {
                if(!lua_getinfo(thread, "f", &ar)) continue;
                bool lua = lua_isfunction(thread, -1) && !lua_iscfunction(thread, -1);
                if(pushowner(thread))
                {
                    if(!mapenv::nameof(thread, -1)) c.user = true;
                    else
                    {
                        c.mapcode = c.mapcode || lua;
                        if(!c.map)
                        {
                            c.map = true;
                            lua_pushvalue(thread, -1);
                            if(thread != state) lua_xmove(thread, state, 1);
                            else lua_insert(state, -3);
                        }
                    }
                    lua_pop(thread, 1);
                }
                lua_pop(thread, 1);
            }
        }

        // The running thread first, then each that resumed it, innermost
        // first. A map's rights anywhere on the chain hold over the user's;
        // when they do, the map's environment is pushed.
        static bool pushactivemapenv(lua_State *state, chain &c)
        {
            walk(state, state, c);
            for(int i = coroutines::resumers() - 1; i >= 0; i--) walk(coroutines::resumer(i), state, c);
            return c.map;
        }

        static bool pushactivemapenv(lua_State *state)
        {
            chain c;
            return pushactivemapenv(state, c);
        }

        const char *activemap(lua_State *state)
        {
            if(!pushactivemapenv(state)) return nullptr;
            const char *name = mapenv::nameof(state, -1);
            lua_pop(state, 1);
            return name;
        }

        // Whether the binding running now was called by the user's own code
        // (a function of the user's scripts, binds or console), through
        // whatever native functions lie between (pcall). A call the engine
        // made, to a function it took from a hook or kept, was not.
        static bool calledbyuser(lua_State *state)
        {
            lua_Debug ar;
            if(!lua_checkstack(state, 3)) return false;
            for(int level = 1; lua_getstack(state, level, &ar); level++)
            {
                if(!lua_getinfo(state, "f", &ar)) continue;
                if(lua_iscfunction(state, -1))
                {
                    bool engines = carriesrights(lua_tocfunction(state, -1));
                    lua_pop(state, 1);
                    if(engines) return false;
                    continue;
                }
                if(!lua_isfunction(state, -1))
                {
                    lua_pop(state, 1);
                    continue;
                }
                lua_getfenv(state, -1);
                pushregistered(state, &PROGRAM);
                bool users = lua_rawequal(state, -1, -2) != 0;
                lua_pop(state, 3);
                return users;
            }
            return false;
        }

        void admit(lua_State *state, copy which, const char *name)
        {
            if(!maprun) return;
            chain c;
            if(pushactivemapenv(state, c)) lua_pop(state, 1);
            if(c.mapcode) refuse(state, name);
            if(which == LIBRARYCOPY)
            {
                if(c.map) refuse(state, name);
                luaL_error(state, "%s is not available through the library once a map has run (a map can move what the library keeps); "
                                  "CAPI.%s is", name, name);
            }
            if(calledbyuser(state)) return;
            if(c.map) refuse(state, name);
            luaL_error(state, "%s is only available to the user's own scripts once a map has run", name);
        }

        bool adopt(lua_State *state, bool foruser)
        {
            if(!maprun) return true;
            chain c;
            if(!pushactivemapenv(state, c))
            {
                if(foruser || c.user) return true;
                // Nobody's rights on the chain: the engine compiles a text of
                // its own accord, and cannot tell whether a map left it.
                pushregistered(state, &CURRENTMAP);
            }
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

        int prepare(lua_State *state, int nargs, onbehalf who)
        {
            if(who == onbehalf::program || (who == onbehalf::map && !maprun)) return nargs;
            pushregistered(state, who == onbehalf::map ? &MAPRUNNER : &USERRUNNER);
            if(!lua_isfunction(state, -1))
            {
                lua_pop(state, 1);
                return nargs;
            }
            lua_insert(state, -(nargs + 2));
            return nargs + 1;
        }

        void keeprights(lua_State *state, bool current)
        {
            if(!maprun || !lua_isfunction(state, -1)) return;
            if(lua_iscfunction(state, -1) && lua_tocfunction(state, -1) == l_keptas) return;
            // A map's own function carries its rights already.
            lua_pushvalue(state, -1);
            bool own = pushowner(state);
            lua_pop(state, own ? 2 : 1);
            if(own) return;
            if(!pushactivemapenv(state))
            {
                if(!current) return;
                pushregistered(state, &CURRENTMAP);
                if(!mapenv::nameof(state, -1))
                {
                    lua_pop(state, 1);
                    return;
                }
            }
            lua_pushvalue(state, -2);
            lua_pushcclosure(state, l_keptas, 2);
            lua_replace(state, -2);
        }

        static void setauthor(author &who, int kind, const char *name)
        {
            who.kind = decltype(who.kind)(kind);
            copystring(who.name, name ? name : "", sizeof(who.name));
        }

        // Whether the Lua function on top of thread's stack is the user's
        // own: its environment is the program's globals, where the user's
        // scripts, binds and console lines run.
        static bool usersfunction(lua_State *thread)
        {
            lua_getfenv(thread, -1);
            pushregistered(thread, &PROGRAM);
            bool users = lua_rawequal(thread, -1, -2) != 0;
            lua_pop(thread, 2);
            return users;
        }

        // One thread's call chain, innermost first, into who (code) and
        // rights (a map's rights, where no code says more): true once a
        // map's code is found, which decides.
        static bool lookalong(lua_State *thread, author &who, author &rights)
        {
            lua_Debug ar;
            if(!lua_checkstack(thread, 4)) return false;
            for(int level = 0; lua_getstack(thread, level, &ar); level++)
            {
                if(!lua_getinfo(thread, "fS", &ar)) continue;
                bool lua = lua_isfunction(thread, -1) && !lua_iscfunction(thread, -1);
                if(pushowner(thread))
                {
                    const char *map = mapenv::nameof(thread, -1);
                    if(map && lua)
                    {
                        setauthor(who, author::MAP, map);
                        lua_pop(thread, 2);
                        return true;
                    }
                    if(map && rights.kind == author::PROGRAM) setauthor(rights, author::MAP, map);
                    lua_pop(thread, 1);
                }
                else if(lua && who.kind == author::PROGRAM && usersfunction(thread)) setauthor(who, author::USER, ar.short_src);
                lua_pop(thread, 1);
            }
            return false;
        }

        void whoruns(lua_State *state, author &who)
        {
            setauthor(who, author::PROGRAM, nullptr);
            author rights;
            setauthor(rights, author::PROGRAM, nullptr);
            if(lookalong(state, who, rights)) return;
            for(int i = coroutines::resumers() - 1; i >= 0; i--) if(lookalong(coroutines::resumer(i), who, rights)) return;
            if(who.kind == author::PROGRAM) who = rights;
        }

        void whosefunction(lua_State *state, int index, bool maprights, author &who)
        {
            setauthor(who, author::PROGRAM, nullptr);
            lua_pushvalue(state, index);
            if(lua_iscfunction(state, -1) && lua_tocfunction(state, -1) == l_keptas)
            {
                lua_getupvalue(state, -1, 1);
                const char *map = mapenv::nameof(state, -1);
                if(map) setauthor(who, author::MAP, map);
                lua_pop(state, 1);
                lua_getupvalue(state, -1, 2);
                lua_remove(state, -2);
                if(map)
                {
                    lua_pop(state, 1);
                    return;
                }
            }
            if(lua_isfunction(state, -1) && !lua_iscfunction(state, -1))
            {
                lua_getfenv(state, -1);
                const char *map = mapenv::nameof(state, -1);
                lua_pop(state, 1);
                if(map) setauthor(who, author::MAP, map);
                else if(usersfunction(state))
                {
                    lua_Debug ar;
                    lua_pushvalue(state, -1);
                    if(lua_getinfo(state, ">S", &ar)) setauthor(who, author::USER, ar.short_src);
                }
            }
            lua_pop(state, 1);
            const char *map = maprights && who.kind == author::PROGRAM ? currentmap(state) : nullptr;
            if(map) setauthor(who, author::MAP, map);
        }

        // The number of the map environment on top, which is popped: its
        // own, given the first time it is asked for.
        static int numberof(lua_State *state)
        {
            pushregistered(state, &MAPNUMBERS);
            lua_pushvalue(state, -2);
            lua_rawget(state, -2);
            int number = int(lua_tointeger(state, -1));
            lua_pop(state, 1);
            if(!number)
            {
                number = ++lastnumber;
                lua_pushvalue(state, -2);
                lua_pushinteger(state, number);
                lua_rawset(state, -3);
                pushregistered(state, &NUMBEREDMAPS);
                lua_pushvalue(state, -3);
                lua_rawseti(state, -2, number);
                lua_pop(state, 1);
            }
            lua_pop(state, 2);
            return number;
        }

        int textrights(lua_State *state)
        {
            if(!maprun) return PROGRAMSTEXT;
            chain c;
            if(pushactivemapenv(state, c)) return numberof(state);
            if(c.user) return USERSTEXT;
            pushregistered(state, &CURRENTMAP);
            return numberof(state);
        }

        bool pushrunner(lua_State *state, int rights)
        {
            if(rights == USERSTEXT)
            {
                pushregistered(state, &USERRUNNER);
                return true;
            }
            if(rights <= PROGRAMSTEXT) return false;
            pushregistered(state, &NUMBEREDMAPS);
            lua_rawgeti(state, -1, rights);
            lua_remove(state, -2);
            if(!mapenv::nameof(state, -1))
            {
                // The map is gone (nothing of it but the text is left), or
                // was another state's: a map's rights still, none of the
                // user's.
                lua_pop(state, 1);
                if(maprun) pushregistered(state, &CURRENTMAP);
                else mapenv::push(state, "(a map that is gone)");
            }
            lua_pushcclosure(state, l_runas, 1);
            return true;
        }

        // The library's CAPI: its own copies of the withheld bindings, the
        // program's CAPI for everything else (also what a script changes
        // there); writes go to the program's.
        void makelibraryenv(lua_State *state)
        {
            int copies = lua_gettop(state);
            lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
            lua_getfield(state, -1, "CAPI");
            lua_remove(state, -2);
            int capi = lua_gettop(state);
            lua_newtable(state);
            lua_pushvalue(state, capi);
            lua_setfield(state, -2, "__index");
            lua_setmetatable(state, copies);

            lua_newtable(state);
            int env = lua_gettop(state);
            lua_newtable(state);
            lua_newtable(state);
            lua_pushvalue(state, copies);
            lua_setfield(state, -2, "__index");
            lua_pushvalue(state, capi);
            lua_setfield(state, -2, "__newindex");
            lua_setmetatable(state, -2);
            lua_setfield(state, env, "CAPI");
            // Everything else is the program's globals, read and written.
            lua_newtable(state);
            lua_pushvalue(state, LUA_GLOBALSINDEX);
            lua_setfield(state, -2, "__index");
            lua_pushvalue(state, LUA_GLOBALSINDEX);
            lua_setfield(state, -2, "__newindex");
            lua_setmetatable(state, env);
            setregistered(state, &LIBRARYENV);
            lua_settop(state, copies - 1);
        }

        void libraryfunction(lua_State *state)
        {
            pushregistered(state, &LIBRARYENV);
            if(lua_istable(state, -1) && lua_isfunction(state, -2) && !lua_iscfunction(state, -2)) lua_setfenv(state, -2);
            else lua_pop(state, 1);
        }

        // Makes the environment on top the current map's: hooks run with its
        // rights from now on.
        static void makecurrent(lua_State *state)
        {
            maprun = true;
            maps++;
            lua_pushvalue(state, -1);
            lua_pushcclosure(state, l_runas, 1);
            setregistered(state, &MAPRUNNER);
            lua_pushvalue(state, -1);
            setregistered(state, &CURRENTMAP);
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
            gate::makecurrent(state);
            lua_setfenv(state, -2);
            ran = engine.pcall(0, 0);
        }
        engine.popto(top);
        return ran;
    }
}
