#include "kx_lua_budget.h"
#include "kx_lua_gate.h"
#include "stoprequest.h"

#include <ctime>

extern "C"
{
#include <lauxlib.h>
}

namespace lua
{
    namespace budget
    {
        // Instructions between two looks at the budget.
        enum { STRIDE = 10000 };
        static const long long LIMIT = (long long)MILLIONS * 1000000;

        standing now = { 0, 0, RUNNING };
        static long long steps = 0, limit = LIMIT;
        static bool framecall = false, overran = false;
        static const long long FRAMELIMIT = (long long)FRAMEMILLIONS * 1000000;
        // When the processor time of a frame's call runs out (nanoseconds of
        // this thread's time), or 0 outside one.
        static long long frameends = 0;

        // This thread's processor time: a thread that waits for the machine
        // spends none of it.
        static long long threadns()
        {
            timespec t;
            if(clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t)) return 0;
            return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
        }

        // Raised where the script is: at level 0 in the hook, at level 1 (the
        // caller) in a binding.
        static void raisestop(lua_State *state, int level)
        {
            luaL_where(state, level);
            const char *map = gate::activemap(state);
            if(now.cause == SIGNALLED) lua_pushliteral(state, "script stopped: the program is stopping");
            else
            {
                if(map) lua_pushfstring(state, "script of map %s stopped: ", map);
                else lua_pushliteral(state, "script stopped: ");
                if(limit == FRAMELIMIT)
                    lua_pushfstring(state, "it ran past the budget of one frame (%d million instructions or %d milliseconds)",
                                    int(FRAMEMILLIONS), int(FRAMEMS));
                else lua_pushfstring(state, "it ran past its budget of %d million instructions", int(MILLIONS));
                lua_concat(state, 2);
            }
            lua_concat(state, 2);
            lua_error(state);
        }

        static void onsteps(lua_State *state, lua_Debug *)
        {
            if(now.cause == RUNNING)
            {
                if(lua_gethookcount(state) != STRIDE)
                {
                    // A thread that was stopped before and runs again now.
                    lua_sethook(state, onsteps, LUA_MASKCOUNT, STRIDE);
                    return;
                }
                steps += STRIDE;
                if(stoprequest::received() != now.signalsatstart) now.cause = SIGNALLED;
                else if(steps > limit) now.cause = OVERRAN;
                else if(frameends && threadns() > frameends) now.cause = TIMEDOUT;
                else return;
            }
            // From now on at every instruction, in whatever catches it.
            lua_sethook(state, onsteps, LUA_MASKCOUNT, 1);
            raisestop(state, 0);
        }

        void stopatbinding(lua_State *state)
        {
            if(now.depth && now.cause == RUNNING && stoprequest::received() != now.signalsatstart) now.cause = SIGNALLED;
            if(now.cause == RUNNING) return;
            lua_sethook(state, onsteps, LUA_MASKCOUNT, 1);
            raisestop(state, 1);
        }

        // Lua runs a message handler inside the raise that calls it, and the
        // stop is raised from the hook, where no hook runs: a handler would
        // run there unstopped. xpcall's handlers therefore step aside for
        // the stop, which passes through them unchanged.
        static int l_handler(lua_State *state)
        {
            if(now.cause != RUNNING) return 1;
            lua_pushvalue(state, lua_upvalueindex(1));
            lua_insert(state, 1);
            lua_call(state, lua_gettop(state) - 1, 1);
            return 1;
        }

        static int l_xpcall(lua_State *state)
        {
            luaL_checkany(state, 2);
            lua_settop(state, 2);
            lua_pushvalue(state, lua_upvalueindex(1));
            lua_pushvalue(state, 1);
            lua_pushvalue(state, 2);
            lua_pushcclosure(state, l_handler, 1);
            lua_call(state, 2, LUA_MULTRET);
            return lua_gettop(state) - 2;
        }

        void install(lua_State *state)
        {
            lua_sethook(state, onsteps, LUA_MASKCOUNT, STRIDE);
            lua_getglobal(state, "xpcall");
            lua_pushcclosure(state, l_xpcall, 1);
            lua_setglobal(state, "xpcall");
        }

        call::call(lua_State *state) : outermost(now.depth++ == 0)
        {
            if(!outermost) return;
            steps = 0;
            limit = framecall ? FRAMELIMIT : LIMIT;
            frameends = framecall ? threadns() + (long long)FRAMEMS * 1000000 : 0;
            now.cause = RUNNING;
            now.signalsatstart = stoprequest::received();
            if(lua_gethookcount(state) != STRIDE) lua_sethook(state, onsteps, LUA_MASKCOUNT, STRIDE);
        }

        call::~call()
        {
            now.depth--;
            if(!outermost) return;
            overran = now.cause == OVERRAN || now.cause == TIMEDOUT;
            frameends = 0;
            now.cause = RUNNING;
        }

        perframe::perframe() : was(framecall) { framecall = true; }
        perframe::~perframe() { framecall = was; }

        bool overranlast() { return overran; }
    }
}
