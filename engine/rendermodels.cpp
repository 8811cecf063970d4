// The map models of the arrays in view, group by group (a group is one
// octree node's list), nearest first. The groups take no occlusion queries
// yet: a query is opened by the model renderer around the models it draws,
// and until models are drawn every group in view is.
#include "renderpasses.h"
#include "renderframe.h"
#include "renderdataseam.h"
#include "vtxarray.h"
#include "renderreflect.h"
#include "octa.h"
#include "physics.h"
#include "entities.h"
#include "logic_system.h"
#include "modelseam.h"
#include "model.h"
#include "rendercull.h"
#include "pvsview.h"

static octaentities *visiblemms = nullptr, **lastvisiblemms = &visiblemms;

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

// Marks the group's drawable entities; false when it has none, or when it
// is queued already (listed twice, it would close the list into a loop).
static bool markvisible(octaentities *oe)
{
    const vector<extentity *> &ents = entities::storage;
    bool any = false;
    loopv(oe->mapmodels)
    {
        int id = oe->mapmodels[i];
        if(!ents.inrange(id) || ents[id]->flags & F_NOVIS) continue;
        if(ents[id]->visible) return false;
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

static void findvisiblemms()
{
    visiblemms = nullptr;
    lastvisiblemms = &visiblemms;
    for(vtxarray *va = visibleva; va; va = va->next)
    {
        if(va->mapmodels.empty() || va->curvfc >= VFC_FOGGED || va->occluded >= OCCLUDE_BB) continue;
        loopv(va->mapmodels)
        {
            octaentities *oe = va->mapmodels[i];
            if(isfoggedcube(oe->o, oe->size) || pvsoccluded(oe->bbmin, ivec(oe->bbmax).sub(oe->bbmin))) continue;
            if(!markvisible(oe)) continue;
            oe->distance = int(cubedist(oe->o, oe->size, camera1->o));
            insertgroup(oe);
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

void rendermapmodels()
{
    if(!camera1) return;
    findvisiblemms();
    const vector<extentity *> &ents = entities::storage;
    for(octaentities *oe = visiblemms; oe; oe = oe->next) if(oe->distance >= 0)
    {
        loopv(oe->mapmodels)
        {
            int id = oe->mapmodels[i];
            if(!ents.inrange(id) || !ents[id]->visible) continue;
            rendermapmodel(*ents[id]);
            ents[id]->visible = false;
        }
        oe->query = nullptr;
    }
}
