// The allocator of the script state. It counts the bytes the state holds,
// and while a call of the engine's runs it refuses what would grow them by
// more than the call's budget of memory, or past the state's ceiling: Lua
// then raises its error of memory, the budget (kx_lua_budget.h) stops the
// call, and what the call built is garbage. So no script builds a string or
// a table of gigabytes (string.rep, concatenation in a loop) in one call,
// nor in many.
#ifndef KORVEX_KX_LUA_MEMORY_H
#define KORVEX_KX_LUA_MEMORY_H

#include <cstddef>

extern "C"
{
#include <lua.h>
}

namespace lua
{
    namespace memory
    {
        // Megabytes the state may hold in all.
        enum { CEILINGMEGABYTES = 1024 };

        // A new state whose memory this allocator keeps, null when none can
        // be made; onrefusal is called at each refusal (and may do only
        // what the allocator may: no call into the state).
        lua_State *newstate(void (*onrefusal)());

        // Within a call that may grow the state by budget bytes.
        void begincall(size_t budget);
        void endcall();

        // The running call's memory, kept while a call of its own runs
        // within it.
        struct standing
        {
            size_t start, budget;
            bool incall;
        };
        standing save();
        void restore(const standing &s);

        // Whether bytes more now would take the call past its budget or the
        // state past its ceiling.
        bool wouldpass(size_t bytes);

        // Notes a refusal of bytes more (the allocator notes its own).
        void refuse(size_t bytes);

        // Whether the last refusal was for the ceiling rather than the
        // call's budget.
        bool atceiling();

        // Lets the small texts of a stop's message through while a call
        // past its memory is stopped.
        void raising(bool on);
    }
}

#endif
