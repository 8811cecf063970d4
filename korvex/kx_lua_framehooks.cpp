#include "cube.h"
#include "kx_lua_framehooks.h"
#include "kx_lua.h"

namespace lua
{
    namespace framehooks
    {
        struct hook
        {
            string name;
            int stops;
            bool off;
        };
        static vector<hook> hooks;
        // The map whose script ran last when the records were made: each
        // new map starts with every hook on.
        static int recordsof = -1;

        static hook &find(const char *table, const char *function)
        {
            if(recordsof != gate::mapsrun())
            {
                hooks.setsize(0);
                recordsof = gate::mapsrun();
            }
            defformatstring(name)("%s%s%s", table ? table : "", table ? "." : "", function ? function : "?");
            loopv(hooks) if(!strcmp(hooks[i].name, name)) return hooks[i];
            hook &h = hooks.add();
            copystring(h.name, name);
            h.stops = 0;
            h.off = false;
            return h;
        }

        bool on(const char *table, const char *function)
        {
            return !find(table, function).off;
        }

        void ended(const char *table, const char *function, bool overran)
        {
            hook &h = find(table, function);
            h.stops = overran ? h.stops + 1 : 0;
            if(h.stops < STOPSINAROW || h.off) return;
            h.off = true;
            const char *map = gate::currentmap(engine.state());
            if(map)
                logger::log(logger::ERROR, "the frame hook %s of map %s was stopped %d times in a row; it is switched off until another map runs\n",
                            h.name, map, h.stops);
            else logger::log(logger::ERROR, "the frame hook %s was stopped %d times in a row; it is switched off\n", h.name, h.stops);
        }
    }
}
