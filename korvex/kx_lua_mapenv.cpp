#include "kx_lua_mapenv.h"
#include "kx_lua_gate.h"

extern "C"
{
#include <lauxlib.h>
}

namespace lua
{
    namespace mapenv
    {
        // Registry keys: the weak table of environments, and the program's
        // own globals as they were when the state was made.
        static char ENVIRONMENTS, GLOBALS;

        static void pushregistered(lua_State *state, char *key)
        {
            lua_pushlightuserdata(state, key);
            lua_rawget(state, LUA_REGISTRYINDEX);
        }

        static int absolute(lua_State *state, int index)
        {
            return index > 0 || index <= LUA_REGISTRYINDEX ? index : lua_gettop(state) + 1 + index;
        }

        void install(lua_State *state)
        {
            lua_pushlightuserdata(state, &ENVIRONMENTS);
            lua_newtable(state);
            lua_newtable(state);
            lua_pushliteral(state, "k");
            lua_setfield(state, -2, "__mode");
            lua_setmetatable(state, -2);
            lua_rawset(state, LUA_REGISTRYINDEX);
            lua_pushlightuserdata(state, &GLOBALS);
            lua_pushvalue(state, LUA_GLOBALSINDEX);
            lua_rawset(state, LUA_REGISTRYINDEX);
        }

        const char *nameof(lua_State *state, int index)
        {
            if(!lua_istable(state, index)) return nullptr;
            index = absolute(state, index);
            pushregistered(state, &ENVIRONMENTS);
            if(!lua_istable(state, -1))
            {
                lua_pop(state, 1);
                return nullptr;
            }
            lua_pushvalue(state, index);
            lua_rawget(state, -2);
            const char *name = lua_tostring(state, -1);
            lua_pop(state, 2);
            return name;
        }

        // Makes the table at index an environment of the named map.
        static void enroll(lua_State *state, int index, const char *name)
        {
            index = absolute(state, index);
            pushregistered(state, &ENVIRONMENTS);
            lua_pushvalue(state, index);
            lua_pushstring(state, name);
            lua_rawset(state, -3);
            lua_pop(state, 1);
        }

        // ------------------------------------------------------------------
        // What the map sees in place of the program's own tables

        // Upvalue 1 of the closures below: the view, a table from each of the
        // program's own tables to the map's stand-in for it.
        static void translate(lua_State *state, int view)
        {
            lua_pushvalue(state, -1);
            lua_rawget(state, view);
            if(lua_isnil(state, -1)) lua_pop(state, 1);
            else lua_remove(state, -2);
        }

        static int l_require(lua_State *state)
        {
            int args = lua_gettop(state);
            lua_pushvalue(state, lua_upvalueindex(2));
            lua_insert(state, 1);
            lua_call(state, args, 1);
            translate(state, lua_upvalueindex(1));
            return 1;
        }

        // package.loaded[name], as the map sees it.
        static int l_loaded(lua_State *state)
        {
            lua_pushvalue(state, 2);
            lua_gettable(state, lua_upvalueindex(2));
            translate(state, lua_upvalueindex(1));
            return 1;
        }

        static int l_refused(lua_State *state)
        {
            return gate::refuse(state, lua_tostring(state, lua_upvalueindex(1)));
        }

        static void pushrefusal(lua_State *state, const char *name)
        {
            lua_pushstring(state, name);
            lua_pushcclosure(state, l_refused, 1);
        }

        // The function that getfenv and setfenv act on: a function given,
        // or the one running at a level (1, the caller, by default).
        static void pushtarget(lua_State *state, bool levelneeded)
        {
            if(lua_isfunction(state, 1))
            {
                lua_pushvalue(state, 1);
                return;
            }
            int level = levelneeded ? luaL_checkint(state, 1) : luaL_optint(state, 1, 1);
            luaL_argcheck(state, level >= 0, 1, "level must be non-negative");
            lua_Debug ar;
            if(!lua_getstack(state, level, &ar)) luaL_argerror(state, 1, "invalid level");
            lua_getinfo(state, "f", &ar);
            if(lua_isnil(state, -1)) luaL_error(state, "no function environment for tail call at level %d", level);
        }

        // Whatever getfenv would give, unless it is not a map's: then the
        // map's own environment (upvalue 1).
        static int l_getfenv(lua_State *state)
        {
            pushtarget(state, false);
            if(lua_iscfunction(state, -1)) lua_pushvalue(state, lua_upvalueindex(1));
            else lua_getfenv(state, -1);
            if(!nameof(state, -1)) lua_pushvalue(state, lua_upvalueindex(1));
            return 1;
        }

        // Only a map's function may be given a new environment, which then
        // becomes an environment of the same map: the map's code stays map
        // code. The thread's globals are not the map's to change.
        static int l_setfenv(lua_State *state)
        {
            luaL_checktype(state, 2, LUA_TTABLE);
            if(lua_isnumber(state, 1) && lua_tonumber(state, 1) == 0) return gate::refuse(state, "setfenv");
            pushtarget(state, true);
            int target = lua_gettop(state);
            if(lua_iscfunction(state, target)) return luaL_error(state, "'setfenv' cannot change environment of given object");
            lua_getfenv(state, target);
            bool mapcode = nameof(state, -1) != nullptr;
            lua_pop(state, 1);
            if(!mapcode) return gate::refuse(state, "setfenv");
            enroll(state, 2, nameof(state, lua_upvalueindex(1)));
            lua_pushvalue(state, 2);
            lua_setfenv(state, target);
            lua_pushvalue(state, target);
            return 1;
        }

        static int l_module(lua_State *state)
        {
            return gate::refuse(state, "module");
        }

        // ------------------------------------------------------------------
        // Building one environment

        static void pushloadedtable(lua_State *state, const char *name)
        {
            lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
            if(lua_istable(state, -1)) lua_getfield(state, -1, name);
            else lua_pushnil(state);
            lua_remove(state, -2);
        }

        // CAPI with every withheld binding replaced by its refusal.
        static void pushcapi(lua_State *state)
        {
            lua_newtable(state);
            pushloadedtable(state, "CAPI");
            if(!lua_istable(state, -1))
            {
                lua_pop(state, 1);
                return;
            }
            for(lua_pushnil(state); lua_next(state, -2);)
            {
                lua_pushvalue(state, -2);
                lua_insert(state, -2);
                if(lua_type(state, -2) == LUA_TSTRING && deniedtomaps(lua_tostring(state, -2)))
                {
                    lua_pop(state, 1);
                    pushrefusal(state, lua_tostring(state, -1));
                }
                lua_rawset(state, -5);
            }
            lua_pop(state, 1);
        }

        // debug.traceback alone: the rest reads and changes any function's
        // locals, upvalues and environment, and the step hook.
        static void pushdebug(lua_State *state)
        {
            lua_newtable(state);
            pushloadedtable(state, "debug");
            if(lua_istable(state, -1))
            {
                lua_getfield(state, -1, "traceback");
                lua_setfield(state, -3, "traceback");
            }
            lua_pop(state, 1);
        }

        // package with loaded (as the map sees each module) and path.
        static void pushpackage(lua_State *state, int view)
        {
            lua_newtable(state);
            lua_newtable(state);
            lua_newtable(state);
            lua_pushvalue(state, view);
            lua_getfield(state, LUA_REGISTRYINDEX, "_LOADED");
            lua_pushcclosure(state, l_loaded, 2);
            lua_setfield(state, -2, "__index");
            lua_setmetatable(state, -2);
            lua_setfield(state, -2, "loaded");
            pushloadedtable(state, "package");
            if(lua_istable(state, -1))
            {
                lua_getfield(state, -1, "path");
                lua_setfield(state, -3, "path");
            }
            lua_pop(state, 1);
        }

        // view[program's] = map's, for the table just pushed and the
        // program's one of that name.
        static void standin(lua_State *state, int env, int view, const char *field, const char *loaded)
        {
            if(loaded) pushloadedtable(state, loaded);
            else pushregistered(state, &GLOBALS);
            if(lua_isnil(state, -1)) lua_pop(state, 1);
            else
            {
                lua_pushvalue(state, -2);
                lua_rawset(state, view);
            }
            lua_setfield(state, env, field);
        }

        static void setclosure(lua_State *state, int env, const char *field, lua_CFunction f, int upvalues)
        {
            lua_pushcclosure(state, f, upvalues);
            lua_setfield(state, env, field);
        }

        // Reads fall through to the program's globals and writes go to
        // them; the map cannot reach the table behind either.
        static void setglobalsfallback(lua_State *state, int env)
        {
            lua_newtable(state);
            pushregistered(state, &GLOBALS);
            lua_pushvalue(state, -1);
            lua_setfield(state, -3, "__index");
            lua_setfield(state, -2, "__newindex");
            lua_pushboolean(state, 0);
            lua_setfield(state, -2, "__metatable");
            lua_setmetatable(state, env);
        }

        void push(lua_State *state, const char *name)
        {
            lua_checkstack(state, 12);
            lua_newtable(state);
            int env = lua_gettop(state);
            lua_newtable(state);
            int view = lua_gettop(state);
            lua_pushvalue(state, env);
            standin(state, env, view, "_G", nullptr);
            pushcapi(state);
            standin(state, env, view, "CAPI", "CAPI");
            pushdebug(state);
            standin(state, env, view, "debug", "debug");
            pushpackage(state, view);
            standin(state, env, view, "package", "package");
            lua_pushvalue(state, view);
            lua_getglobal(state, "require");
            setclosure(state, env, "require", l_require, 2);
            lua_pushvalue(state, env);
            setclosure(state, env, "getfenv", l_getfenv, 1);
            lua_pushvalue(state, env);
            setclosure(state, env, "setfenv", l_setfenv, 1);
            setclosure(state, env, "module", l_module, 0);
            lua_pop(state, 1);
            setglobalsfallback(state, env);
            enroll(state, env, name);
        }
    }
}
