// The step budget of script calls. Every call the engine makes into the
// scripts (a hook, a chunk, a map's script) may run so many Lua
// instructions, counted by a count hook; a call that runs past them, or that
// is running when a stop signal comes, is stopped with a script error. The
// error is raised again at every further instruction until the engine's
// call has unwound, so a script cannot catch it and carry on. Calls nested
// inside a running one (a binding that calls a script) share its budget.
// A hook the engine calls at every frame or slice gets a budget a hundred
// times smaller, and at most 10 milliseconds of the processor, so that one
// that never ends costs a few milliseconds of the 33 of a slice rather than
// a second.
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
        // Millions of instructions one call from the engine may run, and
        // one call the engine makes at every frame.
        enum { MILLIONS = 200, FRAMEMILLIONS = 2, FRAMEMS = 10 };

        // Hooks the state's main thread (coroutines inherit the hook), and
        // makes xpcall's message handlers let a stop through.
        void install(lua_State *state);

        // Where the running call stands, read on every binding call: how
        // many calls are nested, the stop signals seen when the outermost
        // began, and whether it is stopped.
        enum stopcause { RUNNING, OVERRAN, TIMEDOUT, SIGNALLED };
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

        // Held around a call the engine makes at every frame or slice: the
        // outermost call made meanwhile gets the frame's budget.
        struct perframe
        {
            perframe();
            ~perframe();
            perframe(const perframe &) = delete;
            perframe &operator=(const perframe &) = delete;
        private:
            bool was;
        };

        // Whether the last outermost call that ended was stopped for
        // running past its budget (of instructions or of time).
        bool overranlast();
    }
}

#endif
