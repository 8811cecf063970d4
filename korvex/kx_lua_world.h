// The world family of CAPI: materials at a point, new, enlarged and shrunk
// maps, map and configuration names, OBJ export and the maps on disk.
// Included once, by kx_lua_capi.cpp, at this family's place in CAPI.
#include "editor.h"
#include "octaedit.h"
#include "localserverlink.h"
#include "octa.h"
#include "entities.h"
#include "kx_world.h"
#include "kx_lua_entityparts.h"
#include "logic_system.h"
#include "world.h"
#include "worldio.h"
#include "entedit.h"
#include "physics.h"
#ifdef CLIENT
#include "targeting.h"
#endif

namespace lua_binds
{
    // While it lives, an empty entity group holds the hovered entity, as if
    // selected; repeated edits of one hovered entity share an undo step.
    struct implicitsel
    {
        bool added;

        implicitsel() : added(entgroup.empty() && enthover >= 0)
        {
            if(!added) return;
            entadd(enthover);
            undonext = oldhover != enthover;
        }
        ~implicitsel()
        {
            if(added && !entgroup.empty()) entgroup.drop();
        }
    };

    // Runs body for each selected entity (or only the focused one inside a
    // running entity loop), unlinking the entity around it and linking it
    // again as its type now asks.
    template<class F> static void relinked(int id, F body)
    {
        if(id < 0 || !entities::storage.inrange(id)) return;
        efocus = id;
        extentity &ent = *entities::storage[id];
        int oldtype = ent.type;
        removeentity(id);
        body(id);
        if(!entities::storage.inrange(id)) return;
        extentity &now = *entities::storage[id];
        if(now.type != oldtype) detachentity(now);
        if(now.type == ET_EMPTY) return;
        addentity(id);
        if(now.type != oldtype) attachentity(now);
        (void)ent;
    }

    template<class F> static void foreachselected(F body)
    {
        if(entlooplevel > 0)
        {
            relinked(efocus, body);
            return;
        }
        entlooplevel++;
        int focus = efocus;
        // A script may change the group while it runs: walk it by position.
        for(int i = 0; i < entgroup.length(); i++) relinked(entgroup[i], body);
        efocus = focus;
        entlooplevel--;
    }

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

    static int comparenames(char *const *a, char *const *b) { return strcmp(*a, *b); }

    // A table of the names in a directory listing, keyed by their position
    // in the listing, which is sorted (the file system lists in an order of
    // its own); names with a dot leave a gap.
    static void pushmapnames(lua::lua_Engine &e, const char *dir)
    {
        vector<char *> names;
        listdir(dir, false, nullptr, names);
        names.sort(comparenames);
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
    lua_binds::pushentitytable(e, TargetingControl::targetLogicEntity);
}
#else
LUA_BIND_STUB(gettargetpos)
LUA_BIND_STUB(gettargetent)
#endif

// Whether a probe of the given radius at a point meets the world or a
// movable body; the ignored entity's own body does not count.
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

LUA_BIND(entautoview)
{
    entautoview(clamp(e.get<int>(1), -(1 << 16), 1 << 16));
}

LUA_BIND(entflip)
{
    entflip();
}

LUA_BIND(entrotate)
{
    entrotate(e.get<int>(1));
}

LUA_BIND(entpush)
{
    entpush(clamp(e.get<int>(1), -(1 << MAXMAPSCALE), 1 << MAXMAPSCALE));
}

LUA_BIND(attachent)
{
    attachent();
}

LUA_BIND(delent)
{
    delent();
}

LUA_BIND(dropent)
{
    dropent();
}

LUA_BIND(entcopy)
{
    entcopy();
}

LUA_BIND(entpaste)
{
    entpaste();
}

LUA_BIND(enthavesel)
{
    lua_binds::implicitsel hover;
    e.push(entgroup.length());
}

LUA_BIND(entselect)
{
    if(noentedit()) return;
    const char *cond = e.get<const char *>(1);
    loopv(entities::storage)
    {
        efocus = i;
        if(entities::storage[i]->type == ET_EMPTY || entgroup.find(i) >= 0) continue;
        int top = e.gettop();
        bool ran = cond && lua::engine.exec(cond);
        bool chosen = ran && e.gettop() > top && e.get<bool>(-1);
        e.popto(top);
        if(chosen) entadd(i);
    }
}

LUA_BIND(entloop)
{
    if(noentedit()) return;
    const char *body = e.get<const char *>(1);
    lua_binds::implicitsel hover;
    lua_binds::foreachselected([&](int id) { lua::engine.exec(body ? body : ""); });
}

LUA_BIND(insel)
{
    if(efocus < 0 || !entities::storage.inrange(efocus)) return;
    e.push(pointinsel(sel, entities::storage[efocus]->o));
}

LUA_BIND(entget)
{
    if(efocus < 0 || !entities::storage.inrange(efocus)) return;
    string desc;
    printent(*entities::storage[efocus], desc, sizeof(desc));
    e.push((const char *)desc);
}

LUA_BIND(entindex)
{
    e.push(efocus);
}

LUA_BIND(entset)
{
    entset(e.get<const char *>(1), e.get<int>(2), e.get<int>(3), e.get<int>(4), e.get<int>(5), e.get<int>(6));
}

LUA_BIND(nearestent)
{
    nearestent();
}

LUA_BIND(zendraentcopy)
{
    zendraentcopy();
}

LUA_BIND(zendrapasteent)
{
    zendrapasteent();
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

// Sends each dragged entity's final position back to its script entity.
LUA_BIND(finish_dragging)
{
    lua_binds::foreachselected([&](int id) {
        const extentity &ent = *entities::storage[id];
        defformatstring(text)("entity_store.get(%i).position = {%f,%f,%f}", ent.uniqueId, ent.o.x, ent.o.y, ent.o.z);
        lua::engine.exec_discard(text, true, lua::onbehalf::map);
    });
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

LUA_BIND(export_entities)
{
    const char *file = e.get<const char *>(1);
    if(file) world::export_ents(file);
}

#ifdef CLIENT
// The name becomes part of a process's command line, so only names a map
// asset can have are taken.
LUA_BIND(map)
{
    const char *name = e.get<const char *>(1);
    if(!name)
    {
        local_server::stop();
        return;
    }
    defformatstring(id)("base/%s.tar.gz", name);
    if(!validmapid(id))
    {
        conoutf(CON_ERROR, "not a map name: %s", name);
        return;
    }
    local_server::run(name);
}

LUA_BIND(hasmap)
{
    e.push(local_server::is_running());
}
#else
LUA_BIND_STUB(map)
LUA_BIND_STUB(hasmap)
#endif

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
