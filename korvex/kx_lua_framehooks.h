// The hooks the engine calls at every frame or slice, and the finalizers of
// proxies (kx_lua_finalizers.h), which the collector calls as often. Each
// call runs with the frame's budget (kx_lua_budget.h); a hook stopped for
// running past it STOPS times within WINDOW seconds is switched off, with a
// message naming the script that ran, and the engine stops calling it until
// another map's script runs. A hook that fails the same way at every frame
// (a refusal, a script error) has its failure logged once, then how often
// it came again.
#ifndef KORVEX_KX_LUA_FRAMEHOOKS_H
#define KORVEX_KX_LUA_FRAMEHOOKS_H

namespace lua
{
    namespace framehooks
    {
        enum { STOPS = 3, WINDOW = 10 };

        // The rule that switches a hook off: the times of its latest stops,
        // and whether one more is the STOPS-th within WINDOW seconds. For
        // any hook the engine calls again and again.
        struct stopwindow
        {
            // Notes a stop now; true when it is one too many.
            bool stopped();
        private:
            long long stops[STOPS] = {};
            int count = 0;
        };

        // Whether the engine calls the hook table.function (a global
        // function when table is null) this frame.
        bool on(const char *table, const char *function);

        // How its call ended: stopped for running past its budget or not,
        // and the message it failed with (null when it ran to its end), a
        // warning rather than an error when the program is stopping.
        void ended(const char *table, const char *function, bool overran, const char *failure, bool stopping);

        // The same for the finalizers of proxies, as one hook.
        bool finalizerson();
        void finalizerended(bool overran, const char *failure);
    }
}

#endif
