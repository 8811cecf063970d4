#include "kx_lua_memory.h"

#include <cstdio>
#include <cstdlib>

namespace lua
{
    namespace memory
    {
        static const size_t CEILING = (size_t)CEILINGMEGABYTES << 20;

        static size_t held = 0, callstart = 0, callbudget = 0;
        static bool incall = false, allraising = false, ceilingrefused = false;
        static void (*refused)() = nullptr;

        bool wouldpass(size_t bytes)
        {
            return incall && (held + bytes > CEILING || held + bytes > callstart + callbudget);
        }

        // The call's own budget is named first: what one call asks past it
        // is the call's doing, whatever the state holds.
        void refuse(size_t bytes)
        {
            ceilingrefused = held + bytes > CEILING && held + bytes <= callstart + callbudget;
        }

        // Lua asks for every block, growth, shrink and release here: a
        // release has nsize 0, a new block a null ptr and osize 0.
        static void *allocate(void *, void *ptr, size_t osize, size_t nsize)
        {
            if(!nsize)
            {
                free(ptr);
                held -= osize;
                return nullptr;
            }
            // Lua counts on a shrink never failing.
            if(nsize > osize && !allraising && wouldpass(nsize - osize))
            {
                refuse(nsize - osize);
                if(refused) refused();
                return nullptr;
            }
            void *block = realloc(ptr, nsize);
            if(block) held = held - osize + nsize;
            return block;
        }

        static int panic(lua_State *state)
        {
            fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(state, -1));
            return 0;
        }

        lua_State *newstate(void (*onrefusal)())
        {
            refused = onrefusal;
            incall = false;
            lua_State *state = lua_newstate(allocate, nullptr);
            if(state) lua_atpanic(state, panic);
            return state;
        }

        void begincall(size_t budget)
        {
            incall = true;
            callstart = held;
            callbudget = budget;
            ceilingrefused = false;
        }

        void endcall() { incall = false; }

        standing save() { return standing { callstart, callbudget, incall }; }

        void restore(const standing &s)
        {
            callstart = s.start;
            callbudget = s.budget;
            incall = s.incall;
        }

        bool atceiling() { return ceilingrefused; }

        void raising(bool on) { allraising = on; }
    }
}
