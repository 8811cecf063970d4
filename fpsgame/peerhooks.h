// The hooks of a map that peers' messages make the server call: chat,
// clicks, logins, state requests. Peers send as fast as they like, so such
// a hook runs as often as a frame hook, and is held to the frame hooks'
// rule (kx_lua_framehooks.h): one stopped at its budget too often is
// switched off, with a message naming it and its script, and the server
// calls it no more until another map's script runs. What each call costs
// is charged to its sender (serverwork.h).
#ifndef KORVEX_PEERHOOKS_H
#define KORVEX_PEERHOOKS_H

#include "scriptcall.h"

namespace server
{
    namespace peerhooks
    {
        // Runs call, the hook NAME (as the messages say it), unless it is
        // switched off; false when it did not run or failed, as
        // scriptcall::run.
        bool run(scriptcall &call, const char *name, int nresults);
    }
}

#endif
