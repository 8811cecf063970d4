// The world beyond its cells: world entities linked into the octree nodes
// their boxes touch, and the map life cycle (reset, new empty maps, doubling
// and halving the world, the hand-over of a started map to the game).
#ifndef KORVEX_WORLD_H
#define KORVEX_WORLD_H

#include "cube.h"
#include "octa.h"

// ---------------------------------------------------------------------------
// World entities in the octree (worldents.cpp)

enum { MODOE_ADD = 1 << 0, MODOE_UPDATEBB = 1 << 1 };

extern int &octaentsize;
extern int &entselradius;
extern int &attachradius;

// Ids of linked entities whose position lies outside the world cube.
extern vector<int> outsideents;

bool getentboundingbox(extentity &e, ivec &o, ivec &r);
void entselectionbox(const entity &e, vec &eo, vec &es);
bool modifyoctaent(int flags, int id);
bool addentity(int id);
bool addentity(extentity *e);
bool removeentity(int id);
bool removeentity(extentity *e);
void entitiesinoctanodes();
void findents(int low, int high, bool notspawned, const vec &pos, const vec &radius, vector<int> &found);
void detachentity(extentity &e);
void attachentity(extentity &e);
void attachentities();

// ---------------------------------------------------------------------------
// Map life cycle (world.cpp)

extern int &mapversion;
extern char *&maptitle;
extern char *&player_class;

enum
{
    MINMAPSCALE = 10,                  // 1024
    MAXMAPSCALE = 16                   // 65536
};

int getworldsize();
int getmapversion();
// Set mapscale and mapsize together, and mapversion; all are read-only for
// scripts.
void setworldscale(int scale);
void setmapversion(int version);
void resetmap();
void startmap(const char *name);
// Runs the default map settings and, when asked, the map's own script; every
// variable they set is an override, undone by the next reset.
void runmapsettings(bool mapscript);
bool emptymap(int scale, bool force, const char *mname = nullptr, bool usecfg = true);
void splitocta(cube *c, int size);
bool enlargemap(bool force);
void shrinkmap();
void newmap(int *scale);
void mapenlarge();
int findentity(int type, int index = 0, int attr1 = -1, int attr2 = -1);
void findplayerspawn(dynent *d, int forceent = -1, int tag = 0);

// ---------------------------------------------------------------------------
// OBJ export (worldobj.cpp)

void writeobj(char *name);

namespace game
{
    // The current map's world path, from its asset id (mapnames.cpp).
    const char *getclientmap();
}

#endif
