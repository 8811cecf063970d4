/*
 * Replaces coroutine.resume and coroutine.wrap with versions that record, while a resume runs,
 * which thread resumed which. The budget reads these pairs to hook the threads of the running
 * call, and may do so from a signal handler. Both replacements go through one resume step, which
 * checks the coroutine, moves the arguments over, records the pair, runs it, drops the pair and
 * brings back results or an error.
 */
#include "kx_lua_coroutines.h"

#include <atomic>
#include <csignal>

extern "C"
{
#include <lauxlib.h>
}

namespace lua
{
    namespace coroutines
    {
        // Lua stops nesting C calls (resume among them) at 200.
        enum { MAXRESUMERS = 256 };
        // Entry i pairs a resuming thread with the one it resumed. Entries from nchain up are
        // stale, and the accessors return null for them.
        static lua_State *chain[MAXRESUMERS], *resumedby[MAXRESUMERS];
        static volatile sig_atomic_t nchain = 0;

        int resumers() { return nchain; }
        lua_State *resumer(int i) { return i >= 0 && i < nchain ? chain[i] : nullptr; }
        lua_State *resumed(int i) { return i >= 0 && i < nchain ? resumedby[i] : nullptr; }

        // Whether co can be resumed now: suspended in a yield, or made and
        // not yet started.
        static const char *notresumable(lua_State *state, lua_State *co)
        {
            if(state == co) return "running";
            switch(lua_status(co))
            {
                case LUA_YIELD: return nullptr;
                case 0:
                {
                    // Status 0 covers three cases: a live frame means it has itself resumed
                    // another, an empty stack means it has finished, and otherwise its function
                    // still waits to start.
                    lua_Debug ar;
                    if(lua_getstack(co, 0, &ar) > 0) return "normal";
                    return lua_gettop(co) == 0 ? "dead" : nullptr;
                }
                default: return "dead";
            }
        }

        // Resumes co with narg values from the top of state: the number of
        // results moved back, or -1 with the error message on top.
        static int resume(lua_State *state, lua_State *co, int narg)
        {
            if(!lua_checkstack(co, narg)) luaL_error(state, "too many arguments to resume");
            if(const char *status = notresumable(state, co))
            {
                lua_pushfstring(state, "cannot resume %s coroutine", status);
                return -1;
            }
            if(nchain >= MAXRESUMERS)
            {
                lua_pushliteral(state, "C stack overflow");
                return -1;
            }
            lua_xmove(state, co, narg);
            // Carries the count of nested C calls over to co, so that coroutines resuming one
            // another still reach Lua's limit.
            lua_setlevel(state, co);
            chain[nchain] = state;
            resumedby[nchain] = co;
            // The entries first: a signal that comes between finds them.
            std::atomic_signal_fence(std::memory_order_seq_cst);
            nchain = nchain + 1;
            int status = lua_resume(co, narg);
            // lua_resume returns errors as a status rather than jumping past this line, so the
            // pair is dropped after a failure too.
            nchain = nchain - 1;
            if(status != 0 && status != LUA_YIELD)
            {
                lua_xmove(co, state, 1);
                return -1;
            }
            int nres = lua_gettop(co);
            // The extra slot is for the boolean l_resume adds.
            if(!lua_checkstack(state, nres + 1)) luaL_error(state, "too many results to resume");
            lua_xmove(co, state, nres);
            return nres;
        }

        static int l_resume(lua_State *state)
        {
            lua_State *co = lua_tothread(state, 1);
            luaL_argcheck(state, co, 1, "coroutine expected");
            int r = resume(state, co, lua_gettop(state) - 1);
            if(r < 0)
            {
                lua_pushboolean(state, 0);
                lua_insert(state, -2);
                return 2;
            }
            lua_pushboolean(state, 1);
            // With two results, r is 2: a, b, true becomes true, a, b, and three values are
            // returned.
            lua_insert(state, -(r + 1));
            return r + 1;
        }

        static int l_wrapped(lua_State *state)
        {
            lua_State *co = lua_tothread(state, lua_upvalueindex(1));
            int r = resume(state, co, lua_gettop(state));
            if(r >= 0) return r;
            // Error values such as tables pass through unchanged; only text can take the position
            // prefix.
            if(lua_isstring(state, -1))
            {
                luaL_where(state, 1);
                lua_insert(state, -2);
                lua_concat(state, 2);
            }
            return lua_error(state);
        }

        static int l_wrap(lua_State *state)
        {
            luaL_argcheck(state, lua_isfunction(state, 1) && !lua_iscfunction(state, 1), 1, "Lua function expected");
            lua_State *co = lua_newthread(state);
            lua_pushvalue(state, 1);
            lua_xmove(state, co, 1);
            // The new thread, on top of the stack, becomes the upvalue, which keeps it from being
            // collected while the wrapper lives.
            lua_pushcclosure(state, l_wrapped, 1);
            return 1;
        }

        void install(lua_State *state)
        {
            lua_getglobal(state, "coroutine");
            if(lua_istable(state, -1))
            {
                lua_pushcfunction(state, l_resume);
                lua_setfield(state, -2, "resume");
                lua_pushcfunction(state, l_wrap);
                lua_setfield(state, -2, "wrap");
            }
            lua_pop(state, 1);
        }
    }
}
