// The blend family of CAPI: blend brushes, painting, clearing, inverting
// and optimising the world's blend map. Included once, by kx_lua_capi.cpp, at
// this family's place in CAPI.
#include "editor.h"
#include "blendbrush.h"
#include "octaedit.h"
#include "blend.h"
#include "netclient.h"
#ifdef CLIENT
#include "binds.h"
#endif

namespace lua_binds
{
    static const char *stringarg(lua::lua_Engine &e, int i)
    {
        const char *s = e.get<const char *>(i);
        return s ? s : "";
    }
}

LUA_BIND(clearblendbrushes)
{
    clearblendbrushes();
}

LUA_BIND(delblendbrush)
{
    delblendbrush(lua_binds::stringarg(e, 1));
}

LUA_BIND(addblendbrush)
{
    addblendbrush(lua_binds::stringarg(e, 1), lua_binds::stringarg(e, 2));
}

LUA_BIND(nextblendbrush)
{
    nextblendbrush(e.get<int>(1));
}

LUA_BIND(setblendbrush)
{
    setblendbrush(lua_binds::stringarg(e, 1));
}

LUA_BIND(getblendbrushname)
{
    e.push(getblendbrushname(e.get<int>(1)));
}

LUA_BIND(curblendbrush)
{
    e.push(curblendbrush());
}

LUA_BIND(rotateblendbrush)
{
    rotateblendbrush(e.get<int>(1));
}

// Paints while its key is held: the press paints once and starts the
// repeats, the release (which runs this again outside any bind) ends them.
LUA_BIND(paintblendmap)
{
#ifdef CLIENT
    bool pressed = addreleaseaction("CAPI.paintblendmap()") != nullptr;
#else
    bool pressed = false;
#endif
    if(!pressed) stoppaintblendmap();
    else if(!paintingblendmap)
    {
        paintblendmap(true);
        paintingblendmap = totalmillis;
    }
}

LUA_BIND(clearblendmapsel)
{
    clearblendmapsel();
}

LUA_BIND(invertblendmapsel)
{
    invertblendmapsel();
}

LUA_BIND(invertblendmap)
{
    invertblendmap();
}

LUA_BIND(showblendmap)
{
    showblendmap();
}

LUA_BIND(optimizeblendmap)
{
    optimizeblendmap();
}

LUA_BIND(clearblendmap)
{
    if(noedit(true, true) || (nompedit && multiplayer(true))) return;
    resetblendmap();
    showblendmap();
}
