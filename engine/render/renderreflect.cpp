// The world of a water reflection: the arrays above the plane, found again
// from the main view's classes and kept nearest first, that the geometry
// passes walk instead of the visible list; their sky faces; and the map
// models on the side of the plane that a water view shows.
#include "renderreflect.h"
#include "cube.h"
#include "entities.h"
#include "environment.h"
#include "localplayer.h"
#include "models.h"
#include "octa.h"
#include "rendercull.h"
#include "renderframe.h"
#include "renderpasses.h"
#include "renderva.h"
#include "vtxarray.h"

vtxarray *reflectedva = nullptr;

vtxarray *firstviewva() { return reflecting ? reflectedva : visibleva; }
vtxarray *nextviewva(vtxarray *va) { return reflecting ? va->rnext : va->next; }

// An array under a part of the world the main view did not reach (or whose
// visibility set hid it) takes that class from its ancestor: its own is
// from an older frame.
static int reflectedclass(vtxarray *va, int prevvfc)
{
    if(prevvfc >= VFC_NOT_VISIBLE) va->curvfc = prevvfc;
    return va->curvfc;
}

// A reflection shows only what lies above the water.
static bool belowwater(const vtxarray *va) { return va->o.z + va->size <= reflectz; }

// Past the nearer arrays, before those of equal distance: front to back,
// as the main view's list is.
static void addreflectedva(vtxarray *va)
{
    vtxarray **prev = &reflectedva, *cur = reflectedva;
    while(cur && va->distance > cur->distance)
    {
        prev = &cur->rnext;
        cur = cur->rnext;
    }
    va->rnext = cur;
    *prev = va;
}

void findreflectedvas(vector<vtxarray *> &vas, int prevvfc)
{
    loopv(vas)
    {
        vtxarray *va = vas[i];
        int vfc = reflectedclass(va, prevvfc);
        if(vfc == VFC_FOGGED || vfc == PVS_FOGGED || belowwater(va) || isfoggedcube(va->o, va->size)) continue;
        bool listed = true;
        if(vfc == VFC_FULL_VISIBLE)
        {
            // The main view's queries speak for it: a box found hidden
            // hides the subtree; hidden geometry only the array itself.
            if(va->occluded >= OCCLUDE_BB) continue;
            listed = va->occluded != OCCLUDE_GEOM;
        }
        else if(vfc == PVS_FULL_VISIBLE) continue;
        if(listed)
        {
            // The main view gave no distance to these.
            if(vfc == VFC_NOT_VISIBLE || vfc == PVS_PART_VISIBLE) va->distance = int(vadist(va, camera1->o));
            addreflectedva(va);
        }
        if(va->children.length()) findreflectedvas(va->children, vfc);
    }
}

void renderreflectedgeom(bool causticspass, bool fogpass)
{
    if(reflecting)
    {
        reflectedva = nullptr;
        findreflectedvas(varoot, VFC_PART_VISIBLE);
    }
    rendergeom(causticspass ? 1 : 0, fogpass);
}

void renderreflectedskyvas(vector<vtxarray *> &vas, int prevvfc)
{
    loopv(vas)
    {
        vtxarray *va = vas[i];
        int vfc = reflectedclass(va, prevvfc);
        if((vfc == VFC_FULL_VISIBLE && va->occluded >= OCCLUDE_BB) || vfc == PVS_FULL_VISIBLE) continue;
        if(belowwater(va) || ishiddencube(va->o, va->size)) continue;
        if(va->sky + va->explicitsky) addskyva(va, false);
        if(va->children.length()) renderreflectedskyvas(va->children, vfc);
    }
}

// ---------------------------------------------------------------------------
// Map models

static octaentities *reflectedmms = nullptr;

// In a reflection the groups of the reflected arrays near enough to show
// in the water, in the list's order; in the other water views the main
// view's groups.
static octaentities *firstmms() { return reflecting ? reflectedmms : mainviewmms(); }
static octaentities *nextmms(octaentities *oe) { return reflecting ? oe->rnext : oe->next; }

static void findreflectedmms()
{
    reflectedmms = nullptr;
    octaentities **last = &reflectedmms;
    for(vtxarray *va = reflectedva; va; va = va->rnext)
    {
        if(va->mapmodels.empty() || va->distance > reflectdist) continue;
        loopv(va->mapmodels)
        {
            octaentities *oe = va->mapmodels[i];
            *last = oe;
            last = &oe->rnext;
        }
    }
    *last = nullptr;
}

static bool onviewside(const octaentities *oe)
{
    return reflecting || refracting > 0 ? oe->bbmax.z > reflectz : oe->bbmin.z < reflectz;
}

// Queues the group's drawable models. A model that two groups list is
// drawn with the first and unqueued there, so it is drawn once.
static void markmms(const octaentities *oe)
{
    const vector<extentity *> &ents = entities::storage;
    loopv(oe->mapmodels)
    {
        int id = oe->mapmodels[i];
        if(ents.inrange(id) && !(ents[id]->flags & F_NOVIS)) ents[id]->visible = true;
    }
}

static void drawmarkedmms(const octaentities *oe)
{
    const vector<extentity *> &ents = entities::storage;
    loopv(oe->mapmodels)
    {
        int id = oe->mapmodels[i];
        if(!ents.inrange(id) || !ents[id]->visible) continue;
        rendermapmodel(*ents[id]);
        ents[id]->visible = false;
    }
}

void renderreflectedmapmodels()
{
    if(reflecting) findreflectedmms();
    octaentities *mms = firstmms();
    for(octaentities *oe = mms; oe; oe = nextmms(oe))
    {
        if(onviewside(oe) && !isfoggedcube(oe->o, oe->size)) markmms(oe);
    }
    if(!mms) return;
    startmodelbatches();
    for(octaentities *oe = mms; oe; oe = nextmms(oe)) drawmarkedmms(oe);
    endmodelbatches();
}
