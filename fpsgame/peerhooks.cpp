#include "peerhooks.h"

#include "cube.h"

namespace server
{
    namespace peerhooks
    {
        struct hook
        {
            string name;
            stops counted;
            bool off;
        };
        static vector<hook> hooks;
        // The map whose script ran last when the records were made: each
        // new map starts with every hook on.
        static int recordsof = -1;

        bool stoppedtoooften(stops &s, bool stopped)
        {
            s.inarow = stopped ? s.inarow + 1 : 0;
            return s.inarow >= STOPSINAROW;
        }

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
            h.counted = stops();
            h.off = false;
            return h;
        }

        static void switchoff(hook &h)
        {
            h.off = true;
            const char *map = lua::engine.currentmap();
            if(map)
                logger::log(logger::ERROR, "the hook %s of map %s, which players' messages run, was stopped %d times in a row; "
                            "it is switched off until another map runs\n", h.name, map, h.counted.inarow);
            else
                logger::log(logger::ERROR, "the hook %s, which players' messages run, was stopped %d times in a row; it is switched off\n",
                            h.name, h.counted.inarow);
        }

        bool run(scriptcall &call, const char *name, int nresults)
        {
            if(find(name).off) return false;
            bool ran = call.run(nresults);
            // The call may have run another map's script, which starts the
            // records anew.
            hook &h = find(name);
            if(!h.off && stoppedtoooften(h.counted, lua::engine.stoppedatbudget())) switchoff(h);
            return ran;
        }
    }
}
