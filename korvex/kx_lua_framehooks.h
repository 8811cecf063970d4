// The hooks the engine calls again and again: at every frame or slice, and
// for the messages of peers (chat, clicks, logins, state requests), which
// come as fast as peers send them. A frame's call runs with the frame's
// budget (kx_lua_budget.h), a peer's with the budget of any call; a hook
// stopped for running past it several calls in a row is switched off, with
// a message naming the map whose script ran last, and the engine stops
// calling it until another map's script runs.
#ifndef KORVEX_KX_LUA_FRAMEHOOKS_H
#define KORVEX_KX_LUA_FRAMEHOOKS_H

namespace lua
{
    namespace framehooks
    {
        enum { STOPSINAROW = 3 };

        // What makes the engine call it: a frame, or a peer's message.
        enum caller { FRAME, PEER };

        // Whether the engine calls the hook table.function (a global
        // function when table is null) this frame.
        bool on(const char *table, const char *function);

        // How its call ended: stopped for running past its budget or not.
        void ended(const char *table, const char *function, bool overran, caller by = FRAME);
    }
}

#endif
