#include "kx_lua_counted.h"
#include "kx_lua_budget.h"

#include <cstdint>
#include <cstring>

extern "C"
{
#include <lauxlib.h>
}

namespace lua
{
    namespace counted
    {
        // A step of the budget costs about as much as one instruction: an
        // element walked or moved, or so many bytes copied. Long walks are
        // charged so many elements at a time.
        enum { BYTES = 64, EVERY = 256 };

        // A string of n copies of s, made at once: its size is known
        // before, and checked against the call's memory.
        static int l_rep(lua_State *state)
        {
            size_t len;
            const char *s = luaL_checklstring(state, 1, &len);
            int n = luaL_checkint(state, 2);
            if(n <= 0 || !len)
            {
                lua_pushliteral(state, "");
                return 1;
            }
            // Built once as scratch and once as the string.
            size_t total = len <= SIZE_MAX / 2 / (size_t)n ? len * (size_t)n : SIZE_MAX / 2;
            budget::reserve(state, 2 * total);
            budget::charge(state, 1 + (long long)(total / BYTES));
            char small[256];
            char *made = total <= sizeof(small) ? small : (char *)lua_newuserdata(state, total);
            memcpy(made, s, len);
            for(size_t done = len; done < total;)
            {
                size_t more = done < total - done ? done : total - done;
                memcpy(made + done, made, more);
                done += more;
            }
            lua_pushlstring(state, made, total);
            return 1;
        }

        static int l_concat(lua_State *state)
        {
            size_t seplen;
            const char *sep = luaL_optlstring(state, 2, "", &seplen);
            luaL_checktype(state, 1, LUA_TTABLE);
            int first = luaL_optint(state, 3, 1);
            int last = luaL_opt(state, luaL_checkint, 4, luaL_getn(state, 1));
            luaL_Buffer b;
            luaL_buffinit(state, &b);
            // Counted wide: the last index may be the largest int.
            for(long long i = first; i <= last; i++)
            {
                if((i - first) % EVERY == 0) budget::charge(state, EVERY);
                lua_rawgeti(state, 1, (int)i);
                if(!lua_isstring(state, -1))
                    luaL_error(state, "invalid value (%s) at index %d in table for 'concat'", luaL_typename(state, -1), (int)i);
                luaL_addvalue(&b);
                if(i != last) luaL_addlstring(&b, sep, seplen);
            }
            luaL_pushresult(&b);
            return 1;
        }

        static int l_insert(lua_State *state)
        {
            luaL_checktype(state, 1, LUA_TTABLE);
            int e = luaL_getn(state, 1) + 1;
            int pos;
            switch(lua_gettop(state))
            {
                case 2:
                    pos = e;
                    break;
                case 3:
                    pos = luaL_checkint(state, 2);
                    if(pos > e) e = pos;
                    // The elements from pos on move up by one.
                    budget::charge(state, (long long)e - pos);
                    for(int i = e; i > pos; i--)
                    {
                        lua_rawgeti(state, 1, i - 1);
                        lua_rawseti(state, 1, i);
                    }
                    break;
                default:
                    return luaL_error(state, "wrong number of arguments to 'insert'");
            }
            lua_rawseti(state, 1, pos);
            return 0;
        }

        static int l_remove(lua_State *state)
        {
            luaL_checktype(state, 1, LUA_TTABLE);
            int e = luaL_getn(state, 1);
            int pos = luaL_optint(state, 2, e);
            if(!(1 <= pos && pos <= e)) return 0;
            budget::charge(state, (long long)e - pos);
            lua_rawgeti(state, 1, pos);
            for(; pos < e; pos++)
            {
                lua_rawgeti(state, 1, pos + 1);
                lua_rawseti(state, 1, pos);
            }
            lua_pushnil(state);
            lua_rawseti(state, 1, e);
            return 1;
        }

        static int l_maxn(lua_State *state)
        {
            lua_Number most = 0;
            luaL_checktype(state, 1, LUA_TTABLE);
            lua_pushnil(state);
            for(long long seen = 0; lua_next(state, 1); seen++)
            {
                if(seen % EVERY == 0) budget::charge(state, EVERY);
                lua_pop(state, 1);
                if(lua_type(state, -1) == LUA_TNUMBER && lua_tonumber(state, -1) > most) most = lua_tonumber(state, -1);
            }
            lua_pushnumber(state, most);
            return 1;
        }

        // f(i, t[i]) for i from 1 to #t, until f gives something other
        // than nil, which is the result.
        static int l_foreachi(lua_State *state)
        {
            luaL_checktype(state, 1, LUA_TTABLE);
            int n = luaL_getn(state, 1);
            luaL_checktype(state, 2, LUA_TFUNCTION);
            for(int i = 1; i <= n; i++)
            {
                budget::charge(state, 1);
                lua_pushvalue(state, 2);
                lua_pushinteger(state, i);
                lua_rawgeti(state, 1, i);
                lua_call(state, 2, 1);
                if(!lua_isnil(state, -1)) return 1;
                lua_pop(state, 1);
            }
            return 0;
        }

        // f(k, v) for every pair of t, the same way.
        static int l_foreach(lua_State *state)
        {
            luaL_checktype(state, 1, LUA_TTABLE);
            luaL_checktype(state, 2, LUA_TFUNCTION);
            lua_pushnil(state);
            while(lua_next(state, 1))
            {
                budget::charge(state, 1);
                lua_pushvalue(state, 2);
                lua_pushvalue(state, -3);
                lua_pushvalue(state, -3);
                lua_call(state, 2, 1);
                if(!lua_isnil(state, -1)) return 1;
                lua_pop(state, 2);
            }
            return 0;
        }

        // The order sort asks for, one comparison, counted: the script's
        // function (upvalue 1) or '<'.
        static int l_order(lua_State *state)
        {
            budget::charge(state, 1);
            if(lua_isnil(state, lua_upvalueindex(1)))
            {
                lua_pushboolean(state, lua_lessthan(state, 1, 2));
                return 1;
            }
            lua_pushvalue(state, lua_upvalueindex(1));
            lua_insert(state, 1);
            lua_call(state, 2, 1);
            return 1;
        }

        // Lua's own sort (upvalue 1). Its time grows with its comparisons,
        // made in one C call, at worst with the square of the length: a
        // short table (a few milliseconds at worst, which the timer of the
        // call's time bounds) is given to it as it is, charged what a sort
        // takes; a longer one with a comparison that counts. Its order and
        // messages stay Lua's.
        enum { SHORTSORT = 1024 };

        static long long sortsteps(int n)
        {
            long long steps = n;
            for(int m = n; m > 1; m >>= 1) steps += n;
            return steps;
        }

        static int l_sort(lua_State *state)
        {
            luaL_checktype(state, 1, LUA_TTABLE);
            int n = luaL_getn(state, 1);
            if(!lua_isnoneornil(state, 2)) luaL_checktype(state, 2, LUA_TFUNCTION);
            lua_settop(state, 2);
            lua_pushvalue(state, lua_upvalueindex(1));
            lua_pushvalue(state, 1);
            lua_pushvalue(state, 2);
            if(n > SHORTSORT) lua_pushcclosure(state, l_order, 1);
            else budget::charge(state, sortsteps(n));
            if(!lua_pcall(state, 2, 0, 0)) return 0;
            // Lua's sort places its own message where it runs, now here.
            const char *message = lua_tostring(state, -1);
            if(message && !strcmp(message, "invalid order function for sorting"))
            {
                luaL_where(state, 1);
                lua_insert(state, -2);
                lua_concat(state, 2);
            }
            return lua_error(state);
        }

        // Puts each function in the place of the library's of its name,
        // where the library has one, with the library's as its upvalue.
        static void replace(lua_State *state, const char *table, const luaL_Reg *functions, size_t n)
        {
            lua_getglobal(state, table);
            for(size_t i = 0; i < n && lua_istable(state, -1); i++)
            {
                lua_getfield(state, -1, functions[i].name);
                if(!lua_isfunction(state, -1))
                {
                    lua_pop(state, 1);
                    continue;
                }
                lua_pushcclosure(state, functions[i].func, 1);
                lua_setfield(state, -2, functions[i].name);
            }
            lua_pop(state, 1);
        }

        void install(lua_State *state)
        {
            static const luaL_Reg strings[] = { { "rep", l_rep } };
            static const luaL_Reg tables[] =
            {
                { "concat", l_concat }, { "insert", l_insert }, { "remove", l_remove }, { "maxn", l_maxn },
                { "foreachi", l_foreachi }, { "foreach", l_foreach }, { "sort", l_sort },
            };
            replace(state, "string", strings, sizeof(strings) / sizeof(strings[0]));
            replace(state, "table", tables, sizeof(tables) / sizeof(tables[0]));
        }
    }
}
