// Registry references of the widgets: every call leaves the script stack as
// it found it, whatever the script does.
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
        bool ran = e.getref(ref).pcall(0, 0);
        e.popto(top);
        return ran;
    }

    bool condref(int ref)
    {
        lua::lua_Engine &e = lua::engine;
        if(ref <= 0 || !e.hashandle()) return false;
        int top = e.gettop();
        e.getref(ref);
        if(e.is<void *>(-1)) e.pcall(0, 1);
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
