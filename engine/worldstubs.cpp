// Stand-ins for what the world code needs of subsystems that do not exist
// yet: no logic entities or models, no lighting, renderer, particles, sound
// or interface, an editor that is off, and a game module that keeps to
// itself. They are weak, so each real definition replaces its stand-in at
// link time; the two containers are not (a weak object with a destructor
// would be destroyed twice) and go when their owners define them.
#include "world.h"
#include "worldio.h"
#include "vtxarray.h"

#define STANDIN __attribute__((weak))

// ---------------------------------------------------------------------------
// Logic entities, models and physics

STANDIN bool mapmodelbox(const extentity &e, bool selection, vec &center, vec &radius) { return false; }

STANDIN void rotatebb(vec &center, vec &radius, int yaw)
{
    yaw %= 360;
    if(yaw < 0) yaw += 360;
    float c = cosf(yaw * 0.017453292f), s = sinf(yaw * 0.017453292f);
    vec old = center, r = radius;
    center.x = old.x * c - old.y * s;
    center.y = old.x * s + old.y * c;
    radius.x = fabsf(r.x * c) + fabsf(r.y * s);
    radius.y = fabsf(r.y * c) + fabsf(r.x * s);
}

STANDIN bool entinmap(dynent *d, bool avoidplayers) { return true; }
STANDIN void flushpreloadedmodels(bool msg) {}

// ---------------------------------------------------------------------------
// Lighting, particles, renderer, sound, water and interface

STANDIN void lightent(extentity &e, float height) {}
STANDIN void clearlightcache(int id) {}
STANDIN void clearlights() {}
STANDIN void initlights() {}
STANDIN void fixlightmapnormals() {}
STANDIN void cleardecals() {}
STANDIN void clearparticleemitters() {}
STANDIN void clearparticles() {}
STANDIN void updatevabb(vtxarray *va, bool force) {}
STANDIN float loadprogress = 0;
STANDIN void clearmapsounds() {}
STANDIN void cleanreflections() {}
STANDIN Texture *textureload(const char *name, int clamp, bool mipit, bool msg) { return nullptr; }
STANDIN void renderbackground(const char *caption, Texture *mapshot, const char *mapname, const char *mapinfo, bool restore, bool force) {}

namespace gui
{
    STANDIN void clearmainmenu() {}
}

vector<vtxarray *> valist;

// Without buffer objects an array's vertices and indices live in memory
// copies; this copies this array's part out of them.
STANDIN bool readva(vtxarray *va, ushort *&edata, uchar *&vdata)
{
    int numindices = 0;
    loopi(va->texs) numindices += va->eslist[i].length[1];
    if(!va->vdata || !va->edata || !va->verts || !numindices) return false;
    edata = new ushort[numindices];
    memcpy(edata, va->edata, numindices * sizeof(ushort));
    vdata = new uchar[va->verts * sizeof(vertex)];
    memcpy(vdata, &va->vdata[va->voffset], va->verts * sizeof(vertex));
    return true;
}

// ---------------------------------------------------------------------------
// Editor

STANDIN bool editmode = false;
static int nompeditstandin = 1;
STANDIN int &nompedit = nompeditstandin;
vector<ushort> texmru;

STANDIN bool noedit(bool view, bool msg)
{
    if(editmode) return false;
    if(msg) conoutf(CON_ERROR, "operation only allowed in edit mode");
    return true;
}

STANDIN void cancelsel() {}
STANDIN void pruneundos(int maxremain) {}

// ---------------------------------------------------------------------------
// Game module, network client and logic entities

STANDIN bool multiplayer(bool msg)
{
    if(msg) conoutf(CON_ERROR, "You must be in private edit mode for that");
    return true;
}

STANDIN bool isconnected(bool attempt) { return false; }
STANDIN bool haslocalclients() { return false; }

namespace world
{
    STANDIN bool loading = false;
    STANDIN const char *get_curr_mapid() { return ""; }
    STANDIN void run_mapscript() {}
}

namespace game
{
    STANDIN void startmap(const char *name) {}
    STANDIN void newmap(int size) {}
    STANDIN const char *gameident() { return "fps"; }
    STANDIN void readgamedata(vector<char> &extras) {}
    STANDIN void writegamedata(vector<char> &extras) {}
    STANDIN const char *getmapinfo() { return ""; }
    STANDIN void preload() {}

    // The current map's world path: the asset id base/NAME.tar.gz less its
    // extension, then "\map". Ids of any other form give no path at all.
    STANDIN const char *getclientmap()
    {
        static char mapname[512];
        const char *id = world::get_curr_mapid();
        mapname[0] = '\0';
        if(validmapid(id)) snprintf(mapname, sizeof(mapname), "%.*s\\map", int(strlen(id)) - 7, id);
        return mapname;
    }
}

namespace LogicSystem
{
    STANDIN void init() {}
}

namespace MessageSystem
{
    STANDIN void send_ActiveEntitiesRequest(const char *scenarioCode) {}
}

namespace ClientSystem
{
    STANDIN const char *currScenarioCode = "";
}
