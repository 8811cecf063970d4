// Visibility culling: which vertex arrays lie in the view volume, and their
// order front to back.
#include "rendererseam.h"
#include "renderframe.h"
#include "screendraw.h"
#include "physics.h"
#include "startup.h"
#include "renderdataseam.h"
#include "controlseam.h"
#include "vtxarray.h"
#include "vslot.h"
#include "texture.h"
#include "shader.h"
#include "glcaps.h"
#include "kx_lua.h"
#include "rendertext.h"
#include "lightmap.h"
#include "pvs.h"
#include "editseam.h"

// Tests the centre's signed distance to five frustum planes: wholly behind one plane rejects the
// sphere at once, and straddling one lowers the result to partly visible.
int isvisiblesphere(float rad, const vec &cv)
{
    int v = VFC_FULL_VISIBLE;
    loopi(5)
    {
        float dist = frustum[i].x * cv.x + frustum[i].y * cv.y + frustum[i].z * cv.z + frustum[i].w;
        // The planes need not be normalized, so the radius is scaled instead: with a normal of
        // length 2 and radius 3, the sphere is out once dist falls below -6.
        float len = vec(frustum[i].x, frustum[i].y, frustum[i].z).magnitude();
        if(dist < -rad * len) return VFC_NOT_VISIBLE;
        if(dist < rad * len) v = VFC_PART_VISIBLE;
    }
    return v;
}

// Conservative: a box outside the volume but not wholly behind any single plane still counts as
// partly visible.
int isvisiblebox(const ivec &bbmin, const ivec &bbmax)
{
    // Inverted bounds mean an empty box; the corner choice below relies on min not exceeding max.
    if(bbmin.x > bbmax.x || bbmin.y > bbmax.y || bbmin.z > bbmax.z) return VFC_NOT_VISIBLE;
    int v = VFC_FULL_VISIBLE;
    loopi(5)
    {
        const vec4 &p = frustum[i];
        // The corner furthest along the plane's normal, and the nearest.
        vec far(p.x > 0 ? bbmax.x : bbmin.x, p.y > 0 ? bbmax.y : bbmin.y, p.z > 0 ? bbmax.z : bbmin.z),
            near(p.x > 0 ? bbmin.x : bbmax.x, p.y > 0 ? bbmin.y : bbmax.y, p.z > 0 ? bbmin.z : bbmax.z);
        if(p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0) return VFC_NOT_VISIBLE;
        if(p.x * near.x + p.y * near.y + p.z * near.z + p.w < 0) v = VFC_PART_VISIBLE;
    }
    return v;
}

// Distance from p to the nearest point of the array's box, 0 when p is inside.
float vadist(const vtxarray *va, const vec &p)
{
    vec d(0, 0, 0);
    loopi(3)
    {
        if(p[i] < va->bbmin[i]) d[i] = va->bbmin[i] - p[i];
        else if(p[i] > va->bbmax[i]) d[i] = p[i] - va->bbmax[i];
    }
    return d.magnitude();
}

// Front to back in 64 distance buckets, so that near arrays fill the depth
// buffer before the far ones are drawn.
enum { VASORTSIZE = 64 };
static vtxarray *vasort[VASORTSIZE];

static void addvisibleva(vtxarray *va)
{
    float dist = vadist(va, camera1->o);
    va->distance = int(dist);
    // In a world of size 1024, distance 100 gives 6.25, so bucket 6; anything beyond the world
    // size shares the last bucket.
    int hash = clamp(int(dist * VASORTSIZE / max(worldsize, 1)), 0, VASORTSIZE - 1);
    vtxarray **prev = &vasort[hash], *cur = vasort[hash];
    // Keeps the bucket ascending; equal whole distances stay in insertion order.
    while(cur && va->distance >= cur->distance)
    {
        prev = &cur->next;
        cur = cur->next;
    }
    va->next = cur;
    *prev = va;
}

// Chains the buckets into visibleva, relying on each bucket's list ending in null.
static void sortvisiblevas()
{
    visibleva = nullptr;
    vtxarray **last = &visibleva;
    loopi(VASORTSIZE) if(vasort[i])
    {
        vtxarray *va = vasort[i];
        *last = va;
        while(va->next) va = va->next;
        last = &va->next;
    }
}

void visiblecubes()
{
    memset(vasort, 0, sizeof(vasort));
    vavisible = 0;
    loopv(valist)
    {
        vtxarray *va = valist[i];
        // The class is stored even for arrays that are then left out of the list.
        va->curvfc = isvisiblebox(va->geommin, va->geommax);
        va->next = nullptr;
        if(va->curvfc == VFC_NOT_VISIBLE || !va->texs) continue;
        addvisibleva(va);
        vavisible++;
    }
    sortvisiblevas();
}
