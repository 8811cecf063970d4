// The map models of the arrays in view, group by group (a group is one
// octree node's list), nearest first. Every oqmm-th group drawn takes an
// occlusion query around its models; a group whose query saw nothing is
// left out the next frame and only its box is queried, until the box is
// seen again.
#include "cube.h"
#include "entities.h"
#include "environment.h"
#include "glcaps.h"
#include "localplayer.h"
#include "logicentity.h"
#include "models.h"
#include "octa.h"
#include "pvsview.h"
#include "rendercull.h"
#include "renderpasses.h"
#include "renderreflect.h"
#include "shader.h"
#include "vtxarray.h"

#include <climits>

VAR(oqmm, 0, 4, 8);

static octaentities *visiblemms = nullptr, **lastvisiblemms = &visiblemms;

// The distance of a group of the arrays in view that this frame's list does
// not hold yet: a group listed twice would close the list into a loop.
static const int UNLISTED = INT_MIN;

// Groups drawn at a distance, counted across frames, so that the queries
// go round all of them rather than to the nearest ones every frame.
static uint mmquerycount = 0;

static float cubedist(const ivec &o, int size, const vec &p)
{
    vec d(0, 0, 0);
    loopi(3)
    {
        if(p[i] < o[i]) d[i] = o[i] - p[i];
        else if(p[i] > o[i] + size) d[i] = p[i] - (o[i] + size);
    }
    return d.magnitude();
}

// Marks the group's drawable entities that no other group has queued;
// false when there is none.
static bool markvisible(octaentities *oe)
{
    const vector<extentity *> &ents = entities::storage;
    bool any = false;
    loopv(oe->mapmodels)
    {
        int id = oe->mapmodels[i];
        if(!ents.inrange(id) || ents[id]->flags & F_NOVIS || ents[id]->visible) continue;
        ents[id]->visible = true;
        any = true;
    }
    return any;
}

// Front to back, ties before, so the model renderer's depth test works
// for it; occluded groups (distance -1) stay at the end.
static void insertgroup(octaentities *oe)
{
    octaentities **prev = &visiblemms, *cur = visiblemms;
    while(cur && cur->distance >= 0 && oe->distance > cur->distance)
    {
        prev = &cur->next;
        cur = cur->next;
    }
    if(*prev == nullptr) lastvisiblemms = &oe->next;
    oe->next = *prev;
    *prev = oe;
}

static void appendoccluded(octaentities *oe)
{
    oe->distance = -1;
    oe->next = nullptr;
    *lastvisiblemms = oe;
    lastvisiblemms = &oe->next;
}

// Only a query the group still owns speaks for it: records are handed to
// other objects once the pools have come round.
static bool queryhides(octaentities *oe)
{
    return oe->query && oe->query->owner == oe && checkquery(oe->query);
}

static bool hasgroupsinview(const vtxarray *va)
{
    return !va->mapmodels.empty() && va->curvfc < VFC_FOGGED && va->occluded < OCCLUDE_BB;
}

static void findvisiblemms()
{
    visiblemms = nullptr;
    lastvisiblemms = &visiblemms;
    for(vtxarray *va = visibleva; va; va = va->next) if(hasgroupsinview(va))
    {
        loopv(va->mapmodels) va->mapmodels[i]->distance = UNLISTED;
    }
    for(vtxarray *va = visibleva; va; va = va->next) if(hasgroupsinview(va))
    {
        loopv(va->mapmodels)
        {
            octaentities *oe = va->mapmodels[i];
            if(oe->distance != UNLISTED) continue;
            if(isfoggedcube(oe->o, oe->size) || pvsoccluded(oe->bbmin, ivec(oe->bbmax).sub(oe->bbmin))) continue;
            if(queryhides(oe)) appendoccluded(oe);
            else if(markvisible(oe))
            {
                oe->distance = int(cubedist(oe->o, oe->size, camera1->o));
                insertgroup(oe);
            }
        }
    }
}

octaentities *mainviewmms() { return visiblemms; }

void rendermapmodel(extentity &e)
{
    CLogicEntity *entity = LogicSystem::getLogicEntity(e);
    if(!entity || !entity->getType())
    {
        logger::log(logger::ERROR, "Trying to show a missing mapmodel\r\n");
        logger::log(logger::ERROR, "                                  %d\r\n", LogicSystem::getUniqueId(&e));
        return;
    }
    model *m = entity->getModel();
    if(!m) return;
    int a = e.attr1, yaw = (a + 7) - (a + 7) % 15;
    rendermodel(&e.light, m->name(), entity->getAnimation(), e.o, entity, float(yaw), 0,
                MDL_CULL_VFC | MDL_CULL_DIST | MDL_DYNLIGHT, nullptr, nullptr, entity->getStartTime());
}

// The group's queued models, inside its query when it takes one. A group
// at distance 0 holds the camera: a query there would say nothing.
static void drawgroup(octaentities *oe, bool queries)
{
    const vector<extentity *> &ents = entities::storage;
    bool first = true;
    oe->query = nullptr;
    loopv(oe->mapmodels)
    {
        int id = oe->mapmodels[i];
        if(!ents.inrange(id) || !ents[id]->visible) continue;
        if(first)
        {
            first = false;
            if(queries && oe->distance > 0 && ++mmquerycount % uint(oqmm) == 0) oe->query = newquery(oe);
            if(oe->query) startmodelquery(oe->query);
        }
        rendermapmodel(*ents[id]);
        ents[id]->visible = false;
    }
    if(oe->query) endmodelquery();
}

static bool nearbox(const octaentities *oe, const vec &p)
{
    loopk(3) if(p[k] < oe->bbmin[k] - 1 || p[k] > oe->bbmax[k] + 1) return false;
    return true;
}

// The boxes of the groups found hidden, each under a new query, with
// nothing written; true when any was drawn. From within a box its query
// would see nothing of it, so such a group goes without one and is drawn
// again next frame.
static bool queryoccludedboxes(bool queries)
{
    bool drawn = false;
    for(octaentities *oe = visiblemms; oe; oe = oe->next) if(oe->distance < 0)
    {
        oe->query = queries && !nearbox(oe, camera1->o) ? newquery(oe) : nullptr;
        if(!oe->query) continue;
        if(!drawn)
        {
            drawn = true;
            glDepthMask(GL_FALSE);
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            if(nocolorshader) nocolorshader->set();
        }
        startquery(oe->query);
        drawbb(oe->bbmin, ivec(oe->bbmax).sub(oe->bbmin), camera1->o);
        endquery(oe->query);
        if(ati_oq_bug) glFlush();
    }
    return drawn;
}

void rendermapmodels()
{
    if(!camera1) return;
    bool queries = hasOQ && oqfrags > 0 && oqmm > 0;
    findvisiblemms();
    startmodelbatches();
    for(octaentities *oe = visiblemms; oe; oe = oe->next) if(oe->distance >= 0) drawgroup(oe, queries);
    endmodelbatches();
    if(queryoccludedboxes(queries))
    {
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, fading ? GL_FALSE : GL_TRUE);
    }
}
