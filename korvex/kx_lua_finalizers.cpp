#include "cube.h"
#include "kx_lua_finalizers.h"
#include "kx_lua_budget.h"
#include "kx_lua_framehooks.h"

extern "C"
{
#include <lauxlib.h>
}

namespace lua
{
    namespace finalizers
    {
        // The script's finalizer (upvalue 1) on the collected userdata. The
        // collector allows no hook while a finalizer runs, so it runs in a
        // thread of its own, where the budget's count hook does. How it
        // ended goes to the record of the finalizers (kx_lua_framehooks.h),
        // which logs a failure and switches them off when they run away.
        // The collector may run it within any call: that call's budget is
        // set aside meanwhile, neither spent nor stopped by the finalizer.
        static int l_finalize(lua_State *state)
        {
            if(!framehooks::finalizerson()) return 0;
            int nargs = lua_gettop(state);
            lua_State *thread = lua_newthread(state);
            lua_pushvalue(state, lua_upvalueindex(1));
            for(int i = 1; i <= nargs; i++) lua_pushvalue(state, i);
            lua_xmove(state, thread, nargs + 1);
            budget::setaside aside;
            int status;
            {
                budget::perframe small;
                budget::call counted(thread, false);
                status = lua_resume(thread, nargs);
            }
            if(status == LUA_YIELD) lua_pushliteral(state, "a finalizer failed: it may not yield");
            else if(status) lua_pushfstring(state, "a finalizer failed: %s", lua_isstring(thread, -1) ? lua_tostring(thread, -1) : "(no message)");
            framehooks::finalizerended(budget::overranlast(), status ? lua_tostring(state, -1) : nullptr);
            return 0;
        }

        // The stand-in's assignments (upvalue 1: the real metatable).
        static int l_set(lua_State *state)
        {
            lua_settop(state, 3);
            if(lua_isfunction(state, 3) && lua_type(state, 2) == LUA_TSTRING && !strcmp(lua_tostring(state, 2), "__gc"))
                lua_pushcclosure(state, l_finalize, 1);
            lua_rawset(state, lua_upvalueindex(1));
            return 0;
        }

        // A new metatable for proxies, with its stand-in as what getmetatable
        // gives: reads are the metatable's, assignments go to it through
        // l_set. Marked in the table of proxies' metatables at index.
        static void pushmetatable(lua_State *state, int marked)
        {
            lua_newtable(state);
            int real = lua_gettop(state);
            lua_newtable(state);
            lua_createtable(state, 0, 2);
            lua_pushvalue(state, real);
            lua_setfield(state, -2, "__index");
            lua_pushvalue(state, real);
            lua_pushcclosure(state, l_set, 1);
            lua_setfield(state, -2, "__newindex");
            lua_setmetatable(state, -2);
            lua_setfield(state, real, "__metatable");
            lua_pushvalue(state, real);
            lua_pushboolean(state, 1);
            lua_rawset(state, marked);
        }

        // Upvalue 1: the metatables of proxies, weakly, as Lua keeps them
        // to tell a proxy from other userdata.
        static int l_newproxy(lua_State *state)
        {
            lua_settop(state, 1);
            lua_newuserdata(state, 0);
            if(!lua_toboolean(state, 1)) return 1;
            if(lua_isboolean(state, 1)) pushmetatable(state, lua_upvalueindex(1));
            else
            {
                bool proxy = false;
                if(lua_getmetatable(state, 1))
                {
                    lua_rawget(state, lua_upvalueindex(1));
                    proxy = lua_toboolean(state, -1);
                    lua_pop(state, 1);
                }
                luaL_argcheck(state, proxy, 1, "boolean or proxy expected");
                lua_getmetatable(state, 1);
            }
            lua_setmetatable(state, 2);
            return 1;
        }

        void install(lua_State *state)
        {
            lua_newtable(state);
            lua_newtable(state);
            lua_pushliteral(state, "k");
            lua_setfield(state, -2, "__mode");
            lua_setmetatable(state, -2);
            lua_pushcclosure(state, l_newproxy, 1);
            lua_setglobal(state, "newproxy");
        }
    }
}
