// The gui family of CAPI: the font definitions of the font script and the
// menu click, then what there is of the user-interface family. Included
// once, by kx_lua_capi.cpp, at this family's place in CAPI.
#ifdef CLIENT
#include "rendertext.h"
#include "camera_control.h"
#include "uiseam.h"

LUA_BIND(font)
{
    const char *name = e.get<const char *>(1, ""), *tex = e.get<const char *>(2, "");
    int defaultw = e.get<int>(3), defaulth = e.get<int>(4);
    int offsetx = e.get<int>(5), offsety = e.get<int>(6), offsetw = e.get<int>(7), offseth = e.get<int>(8);
    newfont(name, tex, defaultw, defaulth, offsetx, offsety, offsetw, offseth);
}

LUA_BIND(fontoffset)
{
    fontoffset(e.get<const char *>(1, ""));
}

LUA_BIND(fontchar)
{
    int x = e.get<int>(1), y = e.get<int>(2), w = e.get<int>(3), h = e.get<int>(4);
    fontchar(x, y, w, h);
}

LUA_BIND(menukeyclicktrig)
{
    GuiControl::menuKeyClickTrigger();
}
#else
LUA_BIND_STUB(font)
LUA_BIND_STUB(fontoffset)
LUA_BIND_STUB(fontchar)
LUA_BIND_STUB(menukeyclicktrig)
#endif

// The user-interface family follows; the server registers none of it. Until
// the widgets exist it has only its window opener, whose stand-in opens
// nothing.
#ifdef CLIENT
LUA_BIND(showui)
{
    e.push(gui::showui(e.get<const char *>(1, "")));
}
#endif
