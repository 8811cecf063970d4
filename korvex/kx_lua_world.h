// The world family of CAPI: materials at a point, new, enlarged and shrunk
// maps, map and configuration names, OBJ export and the maps on disk.
// Included once, by kx_lua.cpp, at this family's place in CAPI.
#include "world.h"
#include "worldio.h"
#include "physics.h"
#ifdef CLIENT
#include "targeting.h"
#endif

namespace lua_binds
{
    // Whether a probe body of the given size collides at o with the world or
    // a movable body; the body of ignored, when it alone is in the way, is
    // moved aside for a second look.
    static bool probecollides(const vec &o, float radius, CLogicEntity *ignored)
    {
        physent probe;
        probe.type = ENT_BOUNCE;
        probe.o = o;
        probe.radius = probe.xradius = probe.yradius = probe.eyeheight = probe.aboveeye = radius;
        if(collide(&probe, vec(0, 0, 0), 0, true)) return false;
        physent *body = ignored && ignored->getType() == LE_DYNAMIC ? ignored->dynamicEntity : nullptr;
        if(!body || body != hitplayer) return true;
        vec saved = body->o;
        avoidcollision(body, vec(1, 1, 1), &probe, 0.1f);
        bool colliding = !collide(&probe, vec(0, 0, 0), 0, true);
        body->o = saved;
        return colliding;
    }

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

LUA_BIND(raylos)
{
    vec o(e.get<float>(1), e.get<float>(2), e.get<float>(3)), dest(e.get<float>(4), e.get<float>(5), e.get<float>(6)), hitpos;
    e.push(raycubelos(o, dest, hitpos));
}

LUA_BIND(raypos)
{
    vec o(e.get<float>(1), e.get<float>(2), e.get<float>(3)), ray(e.get<float>(4), e.get<float>(5), e.get<float>(6)), hitpos;
    e.push(raycubepos(o, ray, hitpos, e.get<float>(7), RAY_CLIPMAT | RAY_POLY));
}

LUA_BIND(rayfloor)
{
    vec o(e.get<float>(1), e.get<float>(2), e.get<float>(3)), floor;
    e.push(rayfloor(o, floor, 0, e.get<float>(4)));
}

#ifdef CLIENT
LUA_BIND(gettargetpos)
{
    TargetingControl::determineMouseTarget(true);
    e.push(TargetingControl::targetPosition);
}

LUA_BIND(gettargetent)
{
    TargetingControl::determineMouseTarget(true);
    CLogicEntity *target = TargetingControl::targetLogicEntity;
    if(target && target->getType() != LE_NONE && target->luaRef >= 0) e.getref(target->luaRef);
    else e.push();
}
#else
LUA_BIND_STUB(gettargetpos)
LUA_BIND_STUB(gettargetent)
#endif

LUA_BIND(iscolliding)
{
    vec o(e.get<float>(1), e.get<float>(2), e.get<float>(3));
    float radius = e.get<float>(4);
    int ignore = e.get<int>(5);
    CLogicEntity *ignored = ignore == -1 ? nullptr : LogicSystem::getLogicEntity(ignore);
    e.push(lua_binds::probecollides(o, radius, ignored));
}

LUA_BIND(setgravity)
{
    float g = e.get<float>(1);
    logger::log(logger::DEBUG, "Setting gravity using mekel system, as no physics engine\r\n");
    // A gravity no step can integrate would make every body's position
    // non-finite; such a value is refused.
    if(!std::isfinite(g) || fabsf(g) > 1e6f)
    {
        logger::log(logger::ERROR, "setgravity: refusing %f\n", g);
        return;
    }
    GRAVITY = g;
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
