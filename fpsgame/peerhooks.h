// The hooks of a map that peers' messages make the server call: chat,
// clicks, logins, state requests. Peers send as fast as they like, so such
// a hook runs as often as a frame hook: one stopped at its budget again and
// again is switched off as a frame hook is, with a message naming it and
// the map, and the server calls it no more until another map's script
// runs. What each call costs is charged to its sender (serverwork.h).
#ifndef KORVEX_PEERHOOKS_H
#define KORVEX_PEERHOOKS_H

#include "scriptcall.h"

namespace server
{
    namespace peerhooks
    {
        enum { STOPSINAROW = 3 };

        // How often a hook was stopped: what the rule below reads.
        struct stops
        {
            int inarow = 0;
        };

        // The rule: counts how a call of the hook ended, true once the hook
        // is to be switched off. Kept apart, one rule for these hooks and
        // the frame hooks' (korvex/kx_lua_framehooks.h).
        bool stoppedtoooften(stops &s, bool stopped);

        // Runs call, the hook NAME (as the messages say it), unless it is
        // switched off; false when it did not run or failed, as
        // scriptcall::run.
        bool run(scriptcall &call, const char *name, int nresults);
    }
}

#endif
