// Claiming the slots of the water planes in view and querying whether
// their faces can be seen. A slot keeps its height from frame to frame, so
// its previous query still counts when the plane is seen again.
#include "waterplanes.h"
#include "editor.h"
#include "environment.h"
#include "glcaps.h"
#include "localplayer.h"
#include "pvsview.h"
#include "renderer.h"
#include "shader.h"
#include "varray.h"
#include "vtxarray.h"

// 0 asks no queries, so every plane counts as seen. 1 trusts the current query alone, and 2 also
// keeps the one before it.
VAR(oqwater, 0, 2, 2);

Reflection reflections[MAXREFLECTIONS], waterfallrefraction;
int rplanes = 0;
// Slots are claimed per collection and not per millisecond: two frames
// within one millisecond would otherwise add the second frame's faces to
// the first's and claim nothing.
int planeframe = 0;

// The length matters because queryreflections empties the list of a plane that the PVS hides but
// leaves the slot claimed.
bool planeinuse(const Reflection &ref)
{
    return ref.height >= 0 && ref.lastused == planeframe && ref.matsurfs.length();
}

// Slots hold query pointers across frames, so a result counts only while the query still names
// this slot as its owner.
static bool ownquery(const Reflection &ref, const occludequery *q) { return q && q->owner == &ref; }

// Without a query of its own a plane counts as seen. A previous query that saw it settles the
// matter; otherwise the current one decides, so with two queries both must find the plane hidden.
bool planevisible(const Reflection &ref)
{
    if(!hasOQ || !oqfrags || !oqwater || !ownquery(ref, ref.query)) return true;
    if(ownquery(ref, ref.prevquery) && !checkquery(ref.prevquery)) return true;
    return !checkquery(ref.query);
}

// The slot found may date from an earlier frame or have been emptied, which planeinuse tells.
Reflection *findreflection(int height)
{
    loopi(MAXREFLECTIONS) if(reflections[i].height == height) return &reflections[i];
    return nullptr;
}

static void claim(Reflection &ref, materialsurface &m)
{
    if(ref.height != m.o.z)
    {
        ref.height = m.o.z;
        ref.prevquery = nullptr;
    }
    rplanes++;
    ref.lastused = planeframe;
    ref.matsurfs.setsize(0);
    ref.matsurfs.add(&m);
    // The first face sets the depth, and addreflection raises it to the deepest face of the plane.
    ref.depth = m.depth;
    if(!minimapping) genreflectiontextures(ref);
}

// One pass looks for a slot already at this height, noting the first free slot and the least
// recently used one in case there is none. If all sixteen were claimed this frame for other
// heights, the face is left out.
static void addreflection(materialsurface &m)
{
    Reflection *free = nullptr, *oldest = nullptr;
    loopi(MAXREFLECTIONS)
    {
        Reflection &ref = reflections[i];
        if(ref.height < 0)
        {
            if(!free) free = &ref;
            continue;
        }
        if(ref.height == m.o.z)
        {
            // Only the first face of a height in a frame claims the slot, as claiming clears the
            // face list; later ones join it.
            if(ref.lastused == planeframe)
            {
                ref.matsurfs.add(&m);
                ref.depth = max(ref.depth, int(m.depth));
            }
            else claim(ref, m);
            return;
        }
        if(!oldest || ref.lastused < oldest->lastused) oldest = &ref;
    }
    if(free) claim(*free, m);
    else if(oldest && oldest->lastused != planeframe) claim(*oldest, m);
}

bool waterfallsrefract() { return waterfallrefract && renderpath != R_FIXEDFUNCTION; }

static void addwaterfallrefraction(materialsurface &m)
{
    Reflection &ref = waterfallrefraction;
    if(ref.lastused != planeframe)
    {
        ref.lastused = planeframe;
        ref.matsurfs.setsize(0);
        // The faces here come from many heights, so none fits, but planeinuse needs one that is
        // not negative.
        ref.height = INT_MAX;
    }
    ref.matsurfs.add(&m);
    if(!minimapping) genwaterfalltexture(ref);
}

vec materialcorner(int orient, const ivec &o, int csize, int rsize, float offset, int k)
{
    int dim = dimension(orient);
    // The corners wind so that the face is seen from the side it faces.
    static const int corners[2][4][2] = { { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } }, { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } } };
    vec v(o.x, o.y, o.z);
    // The offset runs against the facing direction: a top at height 128 with offset 1.1 gets its
    // corners at 126.9.
    v[dim] += dimcoord(orient) ? -offset : offset;
    v[C[dim]] += corners[dimcoord(orient)][k][0] * csize;
    v[R[dim]] += corners[dimcoord(orient)][k][1] * rsize;
    return v;
}

void drawmaterial(int orient, int x, int y, int z, int csize, int rsize, float offset)
{
    // Faces gather in one batch, so the layout is set only for the first, and the caller ends the
    // batch.
    if(varray::data.empty())
    {
        varray::defattrib(varray::ATTRIB_VERTEX, 3, GL_FLOAT);
        varray::begin(GL_QUADS);
    }
    loopk(4)
    {
        vec v = materialcorner(orient, ivec(x, y, z), csize, rsize, offset, k);
        varray::attrib<float>(v.x, v.y, v.z);
    }
}

// The top faces drawn where the wave surface can lie, so that a plane whose
// waves show above something nearer still counts as seen.
static float queryoffset(const materialsurface &m)
{
    if(m.orient != O_TOP) return 0.1f;
    float offset = vertwater ? (camera1->pitch > 0 || m.depth < 1.3f ? 0.3f : 1.9f) : 1.1f;
    // A face within half a unit of the eye's height would be seen edge on, so it moves one unit
    // away: up when looking up, else down. With the top at 100, offset 1.9 and the eye at 98.3, it
    // goes from 98.1 to 97.1. Depths are whole numbers, so one over 2.3 is at least 3 and holds
    // the largest offset, 2.9.
    if(fabsf(m.o.z - offset - camera1->o.z) < 0.5f && m.depth > 2.3f) offset += camera1->pitch > 0 ? -1 : 1;
    return offset;
}

static void queryreflection(Reflection &ref, bool init)
{
    // Only the first query of a frame sets this state, which queryplanes restores after the last.
    // Nothing is written to colour or depth, and culling is off so that faces count from both
    // sides.
    if(init)
    {
        if(nocolorshader) nocolorshader->set();
        glDepthMask(GL_FALSE);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDisable(GL_CULL_FACE);
    }
    startquery(ref.query);
    loopv(ref.matsurfs)
    {
        const materialsurface &m = *ref.matsurfs[i];
        drawmaterial(m.orient, m.o.x, m.o.y, m.o.z, m.csize, m.rsize, queryoffset(m));
    }
    // The batch must end before the query does, or its faces would not be counted.
    xtraverts += varray::end();
    endquery(ref.query);
}

static bool showingmaterials() { return editmode && showmat && !envmapping; }

static void queryplanes()
{
    if(showingmaterials() || !hasOQ || !oqfrags || !oqwater || nowater || minimapping) return;
    varray::enable();
    int refs = 0;
    loopi(MAXREFLECTIONS)
    {
        Reflection &ref = reflections[i];
        // The old query is saved before the next line replaces it.
        ref.prevquery = oqwater > 1 ? ref.query : nullptr;
        ref.query = planeinuse(ref) ? newquery(&ref) : nullptr;
        if(ref.query) queryreflection(ref, !refs++);
    }
    if(waterfallsrefract())
    {
        Reflection &ref = waterfallrefraction;
        ref.prevquery = oqwater > 1 ? ref.query : nullptr;
        ref.query = planeinuse(ref) ? newquery(&ref) : nullptr;
        if(ref.query) queryreflection(ref, !refs++);
    }
    varray::disable();
    // With no query drawn, the state was never changed and needs no restoring.
    if(!refs) return;
    if(defaultshader) defaultshader->set();
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
}

void queryreflections()
{
    rplanes = 0;
    // Advancing the count releases every slot at once, so it must come before the faces are
    // collected.
    planeframe++;
    static int lastsize = 0;
    int size = reflectionsize();
    // Slots hold textures of the old size, so a change drops them all. On the first call lastsize
    // is 0 and there is nothing to drop.
    if(size != lastsize)
    {
        if(lastsize) cleanreflections();
        lastsize = size;
    }
    bool waterfalls = waterfallsrefract();
    for(vtxarray *va = visibleva; va; va = va->next)
    {
        if(!va->matsurfs || va->occluded >= OCCLUDE_BB || va->curvfc >= VFC_FOGGED) continue;
        loopj(va->matsurfs)
        {
            materialsurface &m = va->matbuf[j];
            if(m.material != MAT_WATER) continue;
            if(m.orient == O_TOP) addreflection(m);
            else if(m.orient != O_BOTTOM && waterfalls) addwaterfallrefraction(m);
        }
    }
    // This waits until all faces are collected, since one test by height covers a whole plane, and
    // comes before queryplanes, so that a hidden plane costs no query.
    loopi(MAXREFLECTIONS)
    {
        Reflection &ref = reflections[i];
        if(planeinuse(ref) && waterpvsoccluded(ref.height)) ref.matsurfs.setsize(0);
    }
    if(waterfalls && planeinuse(waterfallrefraction) && waterpvsoccluded(-1)) waterfallrefraction.matsurfs.setsize(0);
    queryplanes();
}

static void cleanreflection(Reflection &ref)
{
    ref.height = -1;
    // Collecting starts at planeframe 1, so 0 never looks like a claim of the current frame.
    ref.lastused = ref.lastupdate = 0;
    ref.query = ref.prevquery = nullptr;
    ref.matsurfs.setsize(0);
}

void cleanreflections()
{
    loopi(MAXREFLECTIONS) cleanreflection(reflections[i]);
    cleanreflection(waterfallrefraction);
    cleanreflectiontextures();
}
