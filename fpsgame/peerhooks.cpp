#include "peerhooks.h"

#include "cube.h"
#include "kx_lua_framehooks.h"

namespace server
{
    namespace peerhooks
    {
        using lua::framehooks::stopwindow;

        struct hook
        {
            string name;
            stopwindow stops;
            bool off;
        };
        static vector<hook> hooks;
        // The map whose script ran last when the records were made: each
        // new map starts with every hook on.
        static int recordsof = -1;

        static hook &find(const char *name)
        {
            if(recordsof != lua::engine.mapsrun())
            {
                hooks.setsize(0);
                recordsof = lua::engine.mapsrun();
            }
            loopv(hooks) if(!strcmp(hooks[i].name, name)) return hooks[i];
            hook &h = hooks.add();
            copystring(h.name, name);
            h.stops = stopwindow();
            h.off = false;
            return h;
        }

        static void switchoff(hook &h)
        {
            h.off = true;
            logger::log(logger::ERROR, "the hook %s%s, which players' messages run, was stopped %d times within %d seconds; "
                        "it is switched off until another map runs\n", h.name, lua::engine.stopauthor(), int(lua::framehooks::STOPS),
                        int(lua::framehooks::WINDOW));
        }

        bool run(scriptcall &call, const char *name, int nresults)
        {
            if(find(name).off) return false;
            bool ran = call.run(nresults);
            if(!lua::engine.stoppedatbudget()) return ran;
            // The call may have run another map's script, which starts the
            // records anew.
            hook &h = find(name);
            if(!h.off && h.stops.stopped()) switchoff(h);
            return ran;
        }
    }
}
