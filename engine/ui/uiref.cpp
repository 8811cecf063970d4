// Registry references of the widgets: every call leaves the script stack as
// it found it, whatever the script does. The interface answers the user, so
// its calls run with the user's rights, except for what was handed over under
// a map's, which keeps those (kx_lua_gate.h).
#include "uiref.h"
#include "kx_lua.h"

namespace gui
{
    bool isfunctionref(int ref)
    {
        lua::lua_Engine &e = lua::engine;
        if(ref <= 0 || !e.hashandle()) return false;
        int top = e.gettop();
        bool is = e.getref(ref).is<void *>(-1);
        e.popto(top);
        return is;
    }

    bool runref(int ref)
    {
        lua::lua_Engine &e = lua::engine;
        if(!isfunctionref(ref)) return false;
        int top = e.gettop();
        bool ran = e.getref(ref).pcall(0, 0, lua::onbehalf::user);
        e.popto(top);
        return ran;
    }

    bool condref(int ref)
    {
        lua::lua_Engine &e = lua::engine;
        if(ref <= 0 || !e.hashandle()) return false;
        int top = e.gettop();
        e.getref(ref);
        if(e.is<void *>(-1)) e.pcall(0, 1, lua::onbehalf::user);
        bool result = e.get<bool>(-1);
        e.popto(top);
        return result;
    }

    int copyref(int ref)
    {
        lua::lua_Engine &e = lua::engine;
        if(ref <= 0 || !e.hashandle()) return -1;
        return e.getref(ref).ref();
    }

    void releaseref(int &ref)
    {
        if(ref > 0) lua::engine.unref(ref);
        ref = -1;
    }
}
