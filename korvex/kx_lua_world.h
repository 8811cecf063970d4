// The world family of CAPI: materials at a point, new, enlarged and shrunk
// maps, map and configuration names, OBJ export and the maps on disk.
// Included once, by kx_lua.cpp, at this family's place in CAPI.
#include "world.h"
#include "worldio.h"

namespace lua_binds
{
    // A table of the names in a directory listing, keyed by their position
    // in the listing; names with a dot leave a gap.
    static void pushmapnames(lua::lua_Engine &e, const char *dir)
    {
        vector<char *> names;
        listdir(dir, false, nullptr, names);
        e.t_new();
        loopv(names) if(!strchr(names[i], '.')) e.t_set(i + 1, (const char *)names[i]);
        names.deletearrays();
    }
}

LUA_BIND(getmat)
{
    vec v(e.get<float>(1), e.get<float>(2), e.get<float>(3));
    e.push(lookupmaterial(v));
}

LUA_BIND(newmap)
{
    int size = e.get<int>(1);
    newmap(&size);
}

LUA_BIND(mapenlarge)
{
    mapenlarge();
}

LUA_BIND(shrinkmap)
{
    shrinkmap();
}

LUA_BIND(mapname)
{
    e.push(game::getclientmap());
}

LUA_BIND(mapcfgname)
{
    const char *mname = game::getclientmap();
    if(!*mname) mname = "untitled";
    string pakname, mapname, mcfgname;
    getmapfilenames(mname, nullptr, pakname, mapname, mcfgname);
    defformatstring(cfgname)("data/%s/%s.lua", pakname, mcfgname);
    e.push(path(cfgname));
}

LUA_BIND(writeobj)
{
    const char *name = e.get<const char *>(1);
    string copy;
    copystring(copy, name ? name : "");
    writeobj(copy);
}

LUA_BIND(get_map_preview_filename)
{
    const char *name = e.get<const char *>(1);
    if(!validmapname(name))
    {
        e.push();
        return;
    }
    char preview[512], home[1024];
    snprintf(preview, sizeof(preview), "data%cbase%c%s%cpreview.png", '\\', '\\', name, '\\');
    snprintf(home, sizeof(home), "%s%c%s", homedir, '\\', preview);
    if(fileexists(preview, "r")) e.push((const char *)preview);
    else if(fileexists(home, "r")) e.push((const char *)home);
    else e.push();
}

LUA_BIND(get_all_map_names)
{
    char dir[512], homebase[1024];
    snprintf(dir, sizeof(dir), "data%cbase", '\\');
    snprintf(homebase, sizeof(homebase), "%s%c%s", homedir, '\\', dir);
    lua_binds::pushmapnames(e, dir);
    lua_binds::pushmapnames(e, homebase);
}
