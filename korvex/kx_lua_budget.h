// The budget of script calls. Every call the engine makes into the scripts
// (a hook, a chunk, a map's script) may run so many steps: Lua
// instructions, counted by a count hook, and the work of the library
// functions whose work grows with their arguments (pattern matching,
// string.rep, the table functions), which count theirs. It may take so
// much of the processor's time, measured by a timer of the thread's time
// whose signal makes the count hook look at once, so that no instruction
// runs long after the time is up (one that interns a string among many of
// the same hash, say). And it may grow the state's memory by so much, and
// no further than the state's ceiling (kx_lua_memory.h). A call past any
// of them, or one running when a stop signal comes, is stopped with a
// script error naming the script that ran, raised again at every further
// instruction until the engine's call has unwound, so a script cannot
// catch it and carry on. Calls nested inside a running one (a binding that
// calls a script) share its budget.
//
// A hook the engine calls at every frame or slice gets a budget a hundred
// times smaller, 10 milliseconds and less memory, so that one that never
// ends costs a few milliseconds of the 33 of a slice rather than a second.
// A call the user makes (the console, a key bind, the start-up and
// configuration scripts) has no time bound for the user's own code, which
// may wait on the engine's own long work (lighting a map): only code of a
// map that it reaches is stopped when the time is up.
#ifndef KORVEX_KX_LUA_BUDGET_H
#define KORVEX_KX_LUA_BUDGET_H

#include "kx_lua_memory.h"
#include "stoprequest.h"

#include <csignal>

extern "C"
{
#include <lua.h>
}

namespace lua
{
    namespace budget
    {
        // Millions of steps, seconds of the processor and megabytes of
        // memory one call from the engine may take, and one call the
        // engine makes at every frame.
        enum { MILLIONS = 200, SECONDS = 2, MEGABYTES = 256 };
        enum { FRAMEMILLIONS = 2, FRAMEMS = 10, FRAMEMEGABYTES = 32 };

        // Makes the program's state, with the allocator that keeps its
        // memory (kx_lua_memory.h); null when none can be made.
        lua_State *newstate();

        // Hooks the state's main thread (coroutines inherit the hook), sets
        // the timer up, and makes xpcall's message handlers let a stop
        // through.
        void install(lua_State *state);

        // Where the running call stands, read on every binding call: how
        // many calls are nested, the stop signals seen when the outermost
        // began, whether it is stopped, and the steps it ran and may run.
        enum stopcause { RUNNING, OVERRAN, TIMEDOUT, OUTOFMEMORY, SIGNALLED };
        struct standing
        {
            int depth, signalsatstart;
            stopcause cause;
            long long steps, limit;
        };
        extern standing now;
        // Raised by the timer's signal when the running call's time is up.
        extern volatile sig_atomic_t timeup;

        // Whether anything asks the running call to stop: checked where a
        // script or a library function may go on for long.
        inline bool pressed()
        {
            return now.cause != RUNNING || timeup || now.steps > now.limit || stoprequest::received() != now.signalsatstart;
        }

        // Raises the stop of a call that is stopped, or that a stop signal
        // or the end of its time has come to, at level (1: the caller of
        // the running C function); returns when there is no call, or when
        // the time that is up does not bind what runs.
        void stopat(lua_State *state, int level);

        // Called as a binding starts: a stop signal and the end of the time
        // are seen there too, for a script that spends its time in slow
        // bindings rather than in instructions; a stopped call raises its
        // error again. Inline: the common case is a few comparisons.
        inline void atbinding(lua_State *state)
        {
            if(!now.depth || !pressed()) return;
            stopat(state, 1);
        }

        // Counts the work of a library function, in steps of about one
        // instruction's time each, against the running call; raises its
        // stop when it has run out. Inline for the same reason.
        inline void charge(lua_State *state, long long steps)
        {
            if(!now.depth) return;
            now.steps += steps;
            if(pressed()) stopat(state, 1);
        }

        // Stops the running call, as out of memory, when making bytes more
        // would take it past its memory: for a library function about to
        // build a result of that size.
        void reserve(lua_State *state, size_t bytes);

        // Held around each protected call the engine makes: the outermost
        // one starts a fresh budget. foruser marks the user's own calls
        // (their time bounds only code of a map).
        struct call
        {
            call(lua_State *state, bool foruser);
            ~call();
            call(const call &) = delete;
            call &operator=(const call &) = delete;
        private:
            bool outermost;
            lua_State *state;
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

        // Held around a call that has a budget of its own wherever it runs
        // (a finalizer, which the collector may run within any call): the
        // running call's budget is set aside meanwhile, so that the call
        // within is the outermost, and given back when it ends.
        struct setaside
        {
            setaside();
            ~setaside();
            setaside(const setaside &) = delete;
            setaside &operator=(const setaside &) = delete;
        private:
            bool kept;
            standing held;
            bool heldframe, helduser, heldframecall;
            sig_atomic_t heldtimeup;
            long long heldtime;
            char heldnamed[260];
            memory::standing heldmemory;
        };

        // Whether the last outermost call that ended was stopped for
        // running past its budget (of steps, time or memory).
        bool overranlast();

        // Whose script the last stop named: " of map NAME", " of user
        // script NAME", or "" when it was the program's own.
        const char *lastauthor();

        // The stop message of the running call, for one whose script can
        // no longer be asked (an error of memory that reached the engine):
        // its script named by the function at index, called with the
        // rights of the map whose script ran last when maprights is set.
        void pushstop(lua_State *state, int function, bool maprights);
    }
}

#endif
