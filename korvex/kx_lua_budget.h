// The step budget of script calls. Every call the engine makes into the
// scripts (a hook, a chunk, a map's script) may run so many Lua
// instructions, counted by a count hook; a call that runs past them, or that
// is running when a stop signal comes, is stopped with a script error. The
// error is raised again at every further instruction until the engine's
// call has unwound, so a script cannot catch it and carry on. Calls nested
// inside a running one (a binding that calls a script) share its budget.
#ifndef KORVEX_KX_LUA_BUDGET_H
#define KORVEX_KX_LUA_BUDGET_H

#include "stoprequest.h"

extern "C"
{
#include <lua.h>
}

namespace lua
{
    namespace budget
    {
        // Millions of instructions one call from the engine may run.
        enum { MILLIONS = 200 };

        // Hooks the state's main thread (coroutines inherit the hook), and
        // makes xpcall's message handlers let a stop through.
        void install(lua_State *state);

        // Where the running call stands, read on every binding call: how
        // many calls are nested, the stop signals seen when the outermost
        // began, and whether it is stopped.
        enum stopcause { RUNNING, OVERRAN, SIGNALLED };
        struct standing
        {
            int depth, signalsatstart;
            stopcause cause;
        };
        extern standing now;

        // Raises the stop of a call that is stopped, or that a stop signal
        // has come to since it began.
        void stopatbinding(lua_State *state);

        // Called as a binding starts: a stop signal is seen there too, for
        // a script that spends its time in slow bindings rather than in
        // instructions; a stopped call raises its error again. Inline: the
        // common case, a running call and no signal, is two comparisons.
        inline void atbinding(lua_State *state)
        {
            if(now.cause == RUNNING && (!now.depth || stoprequest::received() == now.signalsatstart)) return;
            stopatbinding(state);
        }

        // Held around each protected call the engine makes: the outermost
        // one starts a fresh budget.
        struct call
        {
            explicit call(lua_State *state);
            ~call();
            call(const call &) = delete;
            call &operator=(const call &) = delete;
        private:
            bool outermost;
        };
    }
}

#endif
