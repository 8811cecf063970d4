// Visibility culling: the view volume and its cube and sphere tests (with
// distance fog), the walk of the array tree that finds the arrays in view
// through the volume and the visibility sets, their order front to back, and
// the box test against what the culling and the box queries found hidden.
#include "rendercull.h"
#include "cube.h"
#include "localplayer.h"
#include "octa.h"
#include "pvsview.h"
#include "renderdata.h"
#include "renderframe.h"
#include "vtxarray.h"

// The fog's end distance in air; geometry beyond it is not drawn.
VARR(fog, 16, 4000, 1000024);

plane vfcP[5];
float vfcDfog = 1000000, vfcDnear[5], vfcDfar[5];
static plane oldvfcP[5];
int vaoccluded = 0;

void calcvfcD()
{
    loopi(5)
    {
        const plane &p = vfcP[i];
        vfcDnear[i] = vfcDfar[i] = 0;
        loopk(3)
        {
            if(p[k] > 0) vfcDfar[i] += p[k];
            else vfcDnear[i] += p[k];
        }
    }
}

void setvfcP(float z, const vec &bbmin, const vec &bbmax)
{
    const glmatrixf &m = mvpmatrix;
    vec4 row[4];
    loopi(4) row[i] = m.getrow(i);
    vec4 planes[5] = {
        vec4(row[0]).sub(vec4(row[3]).mul(bbmin.x)), vec4(row[3]).mul(bbmax.x).sub(row[0]),
        vec4(row[1]).sub(vec4(row[3]).mul(bbmin.y)), vec4(row[3]).mul(bbmax.y).sub(row[1]),
        vec4(row[3]).add(row[2])
    };
    loopi(5)
    {
        plane &p = vfcP[i];
        p = plane(planes[i]);
        float len = p.magnitude();
        // A degenerate matrix gives no direction to cull along: such a plane
        // keeps everything.
        if(len > 0) p.normalize();
        else p = plane(0, 0, 0, 1);
        if(z >= 0) p.reflectz(z);
    }
    vfcDfog = fog;
    calcvfcD();
}

void savevfcP()
{
    memcpy(oldvfcP, vfcP, sizeof(vfcP));
}

void restorevfcP()
{
    memcpy(vfcP, oldvfcP, sizeof(vfcP));
    calcvfcD();
}

int isvisiblecube(const ivec &o, int size)
{
    int v = VFC_FULL_VISIBLE;
    float dist = 0;
    vec c(o.v);
    loopi(5)
    {
        dist = vfcP[i].dist(c);
        if(dist < -vfcDfar[i] * size) return VFC_NOT_VISIBLE;
        if(dist < -vfcDnear[i] * size) v = VFC_PART_VISIBLE;
    }
    // dist is the near plane's now.
    dist -= vfcDfog;
    if(dist > -vfcDnear[4] * size) return VFC_FOGGED;
    if(dist > -vfcDfar[4] * size) v = VFC_PART_VISIBLE;
    return v;
}

// A box is the cube test with the nearest and farthest corners along each
// plane taken from its own extent.
int isvisiblebox(const ivec &bbmin, const ivec &bbmax)
{
    if(bbmin.x > bbmax.x || bbmin.y > bbmax.y || bbmin.z > bbmax.z) return VFC_NOT_VISIBLE;
    int v = VFC_FULL_VISIBLE;
    vec lo(bbmin.v), hi(bbmax.v);
    float nearest = 0, farthest = 0;
    loopi(5)
    {
        const plane &p = vfcP[i];
        vec far(p.x > 0 ? hi.x : lo.x, p.y > 0 ? hi.y : lo.y, p.z > 0 ? hi.z : lo.z),
            near(p.x > 0 ? lo.x : hi.x, p.y > 0 ? lo.y : hi.y, p.z > 0 ? lo.z : hi.z);
        farthest = p.dist(far);
        nearest = p.dist(near);
        if(farthest < 0) return VFC_NOT_VISIBLE;
        if(nearest < 0) v = VFC_PART_VISIBLE;
    }
    // The near plane's distances now.
    if(nearest > vfcDfog) return VFC_FOGGED;
    if(farthest > vfcDfog) v = VFC_PART_VISIBLE;
    return v;
}

int isvisiblesphere(float rad, const vec &cv)
{
    int v = VFC_FULL_VISIBLE;
    float dist = 0;
    loopi(5)
    {
        dist = vfcP[i].dist(cv);
        if(dist < -rad) return VFC_NOT_VISIBLE;
        if(dist < rad) v = VFC_PART_VISIBLE;
    }
    dist -= vfcDfog;
    if(dist > rad) return VFC_FOGGED;
    if(dist > -rad) v = VFC_PART_VISIBLE;
    return v;
}

bool isfoggedsphere(float rad, const vec &cv)
{
    loopi(4) if(vfcP[i].dist(cv) < -rad) return true;
    float dist = vfcP[4].dist(cv);
    return dist < -rad || dist > vfcDfog + rad;
}

bool ishiddencube(const ivec &o, int size)
{
    vec c(o.v);
    loopi(5) if(vfcP[i].dist(c) < -vfcDfar[i] * size) return true;
    return false;
}

bool isfoggedcube(const ivec &o, int size)
{
    if(ishiddencube(o, size)) return true;
    return vfcP[4].dist(vec(o.v)) > vfcDfog - vfcDnear[4] * size;
}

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
    int hash = clamp(int(dist * VASORTSIZE / max(worldsize, 1)), 0, VASORTSIZE - 1);
    vtxarray **prev = &vasort[hash], *cur = vasort[hash];
    while(cur && va->distance >= cur->distance)
    {
        prev = &cur->next;
        cur = cur->next;
    }
    va->next = cur;
    *prev = va;
    if(va->texs) vavisible++;
}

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

// An array coming back into view starts without an occlusion verdict: drawn
// if it has geometry, and without a query.
static void resetocclusion(vtxarray *va)
{
    va->occluded = va->texs ? OCCLUDE_NOTHING : OCCLUDE_GEOM;
    va->query = nullptr;
}

void findvisiblevas(vector<vtxarray *> &vas, bool resetocclude)
{
    loopv(vas)
    {
        vtxarray &v = *vas[i];
        int prevvfc = resetocclude ? int(VFC_NOT_VISIBLE) : int(v.curvfc);
        v.curvfc = uchar(isvisiblecube(v.o, v.size));
        if(v.curvfc == VFC_NOT_VISIBLE) continue;
        if(pvsoccluded(v.o, ivec(v.size, v.size, v.size)))
        {
            v.curvfc += PVS_FULL_VISIBLE - VFC_FULL_VISIBLE;
            continue;
        }
        addvisibleva(&v);
        if(v.children.length()) findvisiblevas(v.children, prevvfc >= VFC_NOT_VISIBLE);
        if(prevvfc >= VFC_NOT_VISIBLE) resetocclusion(&v);
    }
}

void visiblecubes(bool cull)
{
    memset(vasort, 0, sizeof(vasort));
    vavisible = 0;
    vaoccluded = 0;
    if(cull)
    {
        setvfcP();
        findvisiblevas(varoot);
        sortvisiblevas();
        return;
    }
    // Cube-map and minimap views take everything, unfogged.
    memset(vfcP, 0, sizeof(vfcP));
    vfcDfog = 1000000;
    memset(vfcDnear, 0, sizeof(vfcDnear));
    memset(vfcDfar, 0, sizeof(vfcDfar));
    visibleva = nullptr;
    loopv(valist)
    {
        vtxarray *va = valist[i];
        va->distance = 0;
        va->curvfc = VFC_FULL_VISIBLE;
        resetocclusion(va);
        va->next = visibleva;
        visibleva = va;
        if(va->texs) vavisible++;
    }
}

// ---------------------------------------------------------------------------
// Box occlusion

static bool bbinsideva(const ivec &bo, const ivec &br, const vtxarray *va)
{
    return bo.x >= va->bbmin.x && bo.y >= va->bbmin.y && bo.z >= va->bbmin.z && bo.x + br.x <= va->bbmax.x &&
           bo.y + br.y <= va->bbmax.y && bo.z + br.z <= va->bbmax.z;
}

static bool cellhides(const cube &c, const ivec &bo, const ivec &br)
{
    const vtxarray *va = c.ext ? c.ext->va : nullptr;
    return va && (va->curvfc >= VFC_FOGGED || (va->occluded >= OCCLUDE_BB && bbinsideva(bo, br, va)));
}

// The eight cells c at o, each of size size: every one the box overlaps
// must hide it, itself or through its children.
static bool childrenhide(const cube *c, const ivec &o, int size, const ivec &bo, const ivec &br)
{
    uchar mask = octantoverlap(o, size, bo, br);
    loopi(8) if(mask & (1 << i))
    {
        if(cellhides(c[i], bo, br)) continue;
        if(c[i].children && size > 1 && childrenhide(c[i].children, ivec(i, o, size), size / 2, bo, br)) continue;
        return false;
    }
    return true;
}

static int octantof(const ivec &p, int scale)
{
    return ((p.x >> scale) & 1) | (((p.y >> scale) & 1) << 1) | (((p.z >> scale) & 1) << 2);
}

bool bboccluded(const ivec &bo, const ivec &br)
{
    int diff = (bo.x ^ (bo.x + br.x)) | (bo.y ^ (bo.y + br.y)) | (bo.z ^ (bo.z + br.z));
    if(!worldroot || diff >> worldscale || bo.x < 0 || bo.y < 0 || bo.z < 0) return false;
    const cube *c = worldroot;
    int scale = worldscale - 1;
    while(scale >= 0 && !(diff & (1 << scale)))
    {
        const cube &cell = c[octantof(bo, scale)];
        if(cellhides(cell, bo, br)) return true;
        if(!cell.children) return false;
        c = cell.children;
        scale--;
    }
    if(scale < 0) return false;
    int mask = ~((2 << scale) - 1);
    return childrenhide(c, ivec(bo.x & mask, bo.y & mask, bo.z & mask), 1 << scale, bo, br);
}
