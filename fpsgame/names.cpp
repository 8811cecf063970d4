// A player's name as users see it: the name its script entity carries.
#include "cube.h"
#include "game.h"
#include "gamehooks.h"
#include "logic_system.h"
#include "scriptcall.h"

namespace game
{
    // The "_name" of the record's script entity, copied into name; false
    // when the record has no entity or the entity no name.
    static bool scriptname(fpsent *d, string &name)
    {
        if(!d || !lua::engine.hashandle()) return false;
        scriptcall call(STORE, "get");
        call.arg(LogicSystem::getUniqueId(d)).run(1);
        if(!call.resulttable()) return false;
        int ref = call.resultref();
        bool found = false;
        {
            scripttable entity(ref);
            lua::engine.t_getraw("_name");
            if(lua::engine.is<const char *>(-1))
            {
                copystring(name, lua::engine.get<const char *>(-1));
                found = true;
            }
        }
        lua::engine.unref(ref);
        return found;
    }

    // The own player's name is highlighted. The result is overwritten by
    // the next call.
    const char *colorname(fpsent *d, const char *name, const char *prefix)
    {
        static string shown;
        string found = "";
        if(name) copystring(found, name);
        else scriptname(d, found);
        formatstring(shown)("%s%s", d && d == player1 ? "\f1" : "", found);
        return shown;
    }
}
