// The script calls queued for the start of the next interface update:
// button functions, field changes, resets. Each entry is a reference of the
// queue's own, released once it ran.
#include "cube.h"
#include "kx_lua.h"
#include "uiframe.h"
#include "uiref.h"

namespace gui
{
    static vector<int> executelater;

    void runlater(int ref)
    {
        int copy = copyref(ref);
        if(copy > 0) executelater.add(copy);
    }

    void runlater(const char *table, const char *name)
    {
        lua::lua_Engine &e = lua::engine;
        if(!e.hashandle()) return;
        int top = e.gettop();
        e.getg(table);
        if(e.is<void **>(-1))
        {
            // What a map may have put there keeps the map's rights.
            e.t_getraw(name);
            lua::gate::keeprights(e.state(), true);
            int ref = e.ref();
            if(ref > 0) executelater.add(ref);
        }
        e.popto(top);
    }

    // A call that queues itself runs once per update, not for ever.
    void runqueued()
    {
        int n = executelater.length();
        if(!n) return;
        vector<int> now;
        now.put(executelater.getbuf(), n);
        executelater.remove(0, n);
        loopv(now)
        {
            runref(now[i]);
            releaseref(now[i]);
        }
    }

    void clearqueued()
    {
        loopv(executelater) releaseref(executelater[i]);
        executelater.setsize(0);
    }
}
