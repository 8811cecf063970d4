// The map life cycle: the map variables, the reset of everything a map
// owns, new empty maps, doubling and halving the world cube, and finding
// entities and player starts.
#include "world.h"
#include "blend.h"
#include "cube.h"
#include "editor.h"
#include "entities.h"
#include "environment.h"
#include "gamehooks.h"
#include "kx_lua.h"
#include "lighting.h"
#include "lightmap.h"
#include "netclient.h"
#include "octa.h"
#include "particlesystem.h"
#include "movement.h"
#include "pvs.h"
#include "renderdata.h"
#include "server.h"
#include "sound.h"
#include "ui.h"
#include "vslot.h"

VARFN(mapversion, 1, 31, 0, nullptr, VAR_OVERRIDE);
SVARR(maptitle, "Untitled Map by Unknown");
SVARR(player_class, "player");

int getworldsize() { return worldsize; }
int getmapversion() { return mapversion; }

// mapversion, mapscale and mapsize are read-only to scripts; only the world
// sets them, without clamping to their (inverted) range.
static void setvar(const char *name, int val)
{
    var::cvar *v = var::get(name);
    if(v) v->set(val, true, false);
}

void setworldscale(int scale)
{
    setvar("mapscale", scale);
    setvar("mapsize", 1 << scale);
}

void setmapversion(int version)
{
    setvar("mapversion", version);
}

// ---------------------------------------------------------------------------
// Reset

static void setclampednofun(const char *name, int val)
{
    var::cvar *v = var::get(name);
    if(v && v->type == VAR_I) v->set(val, false, true);
}

void resetmap()
{
    var::clear();
    clearmapsounds();
    cleanreflections();
    resetblendmap();
    resetlightmaps(true);
    clearpvs();
    clearslots();
    clearparticles();
    cleardecals();
    cancelsel();
    pruneundos(0);
    setclampednofun("gamespeed", 100);
    setclampednofun("paused", 0);
    entities::clear();
    outsideents.setsize(0);
}

void startmap(const char *name)
{
    game::startmap(name);
}

// ---------------------------------------------------------------------------
// New, larger and smaller worlds

static cube *newroot()
{
    cube *c = newcubes(F_EMPTY, MAT_AIR);
    loopi(4) solidfaces(c[i]);
    return c;
}

void splitocta(cube *c, int size)
{
    if(size <= MAXLEAFSIZE) return;
    loopi(8)
    {
        if(!c[i].children) c[i].children = newcubes(isempty(c[i]) ? F_EMPTY : F_SOLID, MAT_AIR);
        splitocta(c[i].children, size >> 1);
    }
}

void runmapsettings(bool mapscript)
{
    var::overridevars = true;
    if(lua::engine.hashandle())
    {
        lua::engine.execf("data/cfg/default_map_settings.lua", false);
        if(mapscript) world::run_mapscript();
    }
    var::overridevars = false;
}

bool emptymap(int scale, bool force, const char *mname, bool usecfg)
{
    if(!force && !editmode)
    {
        conoutf(CON_ERROR, "newmap only allowed in edit mode");
        return false;
    }
    resetmap();
    setworldscale(clamp(scale, int(MINMAPSCALE), int(MAXMAPSCALE)));
    texmru.shrink(0);
    freeocta(worldroot);
    worldroot = newroot();
    if(worldsize > MAXLEAFSIZE) splitocta(worldroot, worldsize >> 1);
    gui::clearmainmenu();
    if(usecfg) runmapsettings(false);
    clearlights();
    allchanged(true);
    game::startmap(mname);
    return true;
}

// Outside entities are linked against the world size, so they leave before
// it changes and are linked anew afterwards.
static void unlinkoutsideents()
{
    while(!outsideents.empty()) removeentity(outsideents.last());
}

bool enlargemap(bool force)
{
    if(!force && !editmode)
    {
        conoutf(CON_ERROR, "mapenlarge only allowed in edit mode");
        return false;
    }
    if(worldsize > 65535) return false;
    unlinkoutsideents();
    worldscale++;
    worldsize *= 2;
    cube *c = newroot();
    c[0].children = worldroot;
    worldroot = c;
    if(worldsize > MAXLEAFSIZE) splitocta(worldroot, worldsize >> 1);
    enlargeblendmap();
    allchanged();
    return true;
}

static bool entirelyempty(const cube &c)
{
    if(!c.children) return isempty(c);
    loopi(8) if(!entirelyempty(c.children[i])) return false;
    return true;
}

// The one root octant holding anything, or -1 when there are none or more.
static int occupiedoctant()
{
    int octant = -1;
    loopi(8)
    {
        if(entirelyempty(worldroot[i])) continue;
        if(octant >= 0) return -1;
        octant = i;
    }
    return octant;
}

static void moveentities(int octant)
{
    loopv(entities::storage)
    {
        extentity &e = *entities::storage[i];
        loopk(3) if(octant & (1 << k)) e.o[k] -= worldsize;
    }
}

void shrinkmap()
{
    if(noedit(true, true) || (nompedit && multiplayer(true))) return;
    if(worldsize <= 1 << MINMAPSCALE) return;
    int octant = occupiedoctant();
    if(octant < 0) return;
    unlinkoutsideents();
    cube &root = worldroot[octant];
    if(!root.children) subdividecube(root, false, false);
    cube *children = root.children;
    root.children = nullptr;
    freeocta(worldroot);
    worldroot = children;
    worldscale--;
    worldsize /= 2;
    moveentities(octant);
    shrinkblendmap(octant);
    allchanged();
    conoutf(CON_INFO, "shrunk map to size %d", worldsize);
}

void newmap(int *scale)
{
    bool force = !isconnected(false) && !haslocalclients();
    if(emptymap(*scale, force, nullptr, true)) game::newmap(max(*scale, 0));
}

void mapenlarge()
{
    if(enlargemap(false)) game::newmap(-1);
}

// ---------------------------------------------------------------------------
// Entities by type

static bool entitymatches(const extentity &e, int type, int attr1, int attr2)
{
    return e.type == type && (attr1 < 0 || e.attr1 == attr1) && (attr2 < 0 || e.attr2 == attr2);
}

int findentity(int type, int index, int attr1, int attr2)
{
    const vector<extentity *> &ents = entities::storage;
    for(int i = max(index, 0); i < ents.length(); i++) if(entitymatches(*ents[i], type, attr1, attr2)) return i;
    for(int i = 0, end = min(index, ents.length()); i < end; i++) if(entitymatches(*ents[i], type, attr1, attr2)) return i;
    return -1;
}

static int spawncycle = -1;

static void placeatstart(dynent *d, int id)
{
    const extentity &e = *entities::storage[id];
    d->o = e.o;
    d->yaw = e.attr1;
}

void findplayerspawn(dynent *d, int forceent, int tag)
{
    int pick = forceent;
    if(pick < 0)
    {
        int r = (randomMT() & 0xFFFFFF) % 10;
        for(int i = 0; i <= r; i++) spawncycle = findentity(ET_PLAYERSTART, spawncycle + 1, -1, tag);
        pick = spawncycle;
    }
    // No start, or a forced entity that does not exist: the centre.
    if(!entities::storage.inrange(pick))
    {
        d->o = vec(worldsize / 2, worldsize / 2, worldsize / 2 + 1);
        entinmap(d, false);
        return;
    }
    d->pitch = d->roll = 0;
    // A forced entity that is not one of the starts is never met again, so
    // the starts are tried at most as often as there are entities.
    int attempt = pick;
    loopv(entities::storage)
    {
        placeatstart(d, attempt);
        if(entinmap(d, true)) return;
        attempt = findentity(ET_PLAYERSTART, attempt + 1, -1, tag);
        if(attempt < 0 || attempt == pick) break;
    }
    placeatstart(d, pick);
    entinmap(d, false);
}
