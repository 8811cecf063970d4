// Hardware occlusion queries: two pools that alternate frame by frame, so
// that this frame reads the results of the queries issued in the last one
// while it issues its own; the box drawn under a query for an array kept
// hidden; and the per-array decision of the opaque pass built on them.
#include "cube.h"
#include "environment.h"
#include "glcaps.h"
#include "localplayer.h"
#include "pvsview.h"
#include "rendercull.h"
#include "renderer.h"
#include "vaneeds.h"
#include "vtxarray.h"

VAR(oqfrags, 0, 8, 64);
VAR(oqwait, 0, 1, 1);
VAR(oqdist, 0, 256, 1024);
VAR(oqgeom, 0, 1, 1);
VAR(zpass, 0, 1, 1);

namespace
{
    // A record whose query was never begun has no result to read: asking GL
    // for one would be an error, so it counts as visible.
    struct queryrecord : occludequery
    {
        bool started;
    };

    struct queryframe
    {
        int cur, max;
        queryrecord queries[MAXQUERY];
    };

    queryframe queryframes[2];
    int flipquery = 0;

    bool queryentrypoints()
    {
        return glGenQueries_ && glDeleteQueries_ && glBeginQuery_ && glEndQuery_ && glGetQueryObjectiv_ &&
               glGetQueryObjectuiv_;
    }
}

int getnumqueries() { return queryframes[flipquery].cur; }

void flipqueries()
{
    flipquery = 1 - flipquery;
    queryframe &qf = queryframes[flipquery];
    loopi(qf.cur) qf.queries[i].owner = nullptr;
    qf.cur = 0;
}

occludequery *newquery(void *owner)
{
    queryframe &qf = queryframes[flipquery];
    if(qf.cur >= qf.max)
    {
        if(qf.max >= MAXQUERY || !hasOQ || !queryentrypoints()) return nullptr;
        glGenQueries_(1, &qf.queries[qf.max].id);
        qf.max++;
    }
    queryrecord &q = qf.queries[qf.cur++];
    q.owner = owner;
    q.fragments = -1;
    q.started = false;
    return &q;
}

bool checkquery(occludequery *query, bool nowait)
{
    queryrecord &q = *static_cast<queryrecord *>(query);
    if(q.fragments < 0)
    {
        if(!q.started) return false;
        if(nowait || !oqwait)
        {
            GLint avail = 0;
            glGetQueryObjectiv_(q.id, GL_QUERY_RESULT_AVAILABLE_ARB, &avail);
            if(!avail) return false;
        }
        GLuint fragments = 0;
        glGetQueryObjectuiv_(q.id, GL_QUERY_RESULT_ARB, &fragments);
        q.fragments = int(min(fragments, GLuint(INT_MAX)));
    }
    return uint(q.fragments) < uint(oqfrags);
}

void resetqueries()
{
    loopk(2) loopi(queryframes[k].max) queryframes[k].queries[i].owner = nullptr;
}

void clearqueries()
{
    loopk(2)
    {
        queryframe &qf = queryframes[k];
        loopi(qf.max)
        {
            if(glDeleteQueries_) glDeleteQueries_(1, &qf.queries[i].id);
            qf.queries[i].owner = nullptr;
        }
        qf.cur = qf.max = 0;
    }
}

void startquery(occludequery *query)
{
    static_cast<queryrecord *>(query)->started = true;
    glBeginQuery_(GL_SAMPLES_PASSED_ARB, query->id);
}

void endquery(occludequery *query)
{
    glEndQuery_(GL_SAMPLES_PASSED_ARB);
}

// The corners of each face in drawing order: bit k of an entry set means
// the box's maximum on axis k, clear its minimum.
static const uchar bbfaces[6][4] = {
    { 6, 2, 0, 4 }, // -x
    { 7, 5, 1, 3 }, // +x
    { 5, 4, 0, 1 }, // -y
    { 2, 6, 7, 3 }, // +y
    { 0, 2, 3, 1 }, // -z
    { 4, 5, 7, 6 }, // +z
};

void drawbb(const ivec &bo, const ivec &br, const vec &camera)
{
    glBegin(GL_QUADS);
    loopi(6)
    {
        int axis = i / 2;
        // A face is seen from its outer side, or edge-on from its plane.
        if(i & 1 ? camera[axis] < bo[axis] + br[axis] : camera[axis] > bo[axis]) continue;
        loopj(4)
        {
            int corner = bbfaces[i][j];
            glVertex3f(float(bo.x + (corner & 1 ? br.x : 0)), float(bo.y + (corner & 2 ? br.y : 0)),
                       float(bo.z + (corner & 4 ? br.z : 0)));
        }
        xtraverts += 4;
    }
    glEnd();
}

void drawquerybox(occludequery *query, vtxarray *va, bool full)
{
    if(!query || !camera1) return;
    ivec bo = full ? va->bbmin : va->geommin, br = full ? va->bbmax : va->geommax;
    br.sub(bo);
    vec camera = camera1->o;
    if(reflecting) camera.z = reflectz;
    startquery(query);
    drawbb(bo, br, camera);
    endquery(query);
    if(ati_oq_bug) glFlush();
}

// ---------------------------------------------------------------------------
// The decision of the opaque pass

occlusionpass beginocclusion()
{
    occlusionpass pass;
    bool mainview = !reflecting && !refracting && !envmapping && !glaring;
    // The count of hidden arrays is the main view's: the water views that
    // follow it decide nothing by queries.
    if(mainview)
    {
        flipqueries();
        vaoccluded = 0;
    }
    pass.queries = mainview && hasOQ && queryentrypoints() && oqfrags > 0 && oqgeom;
    pass.depthpass = pass.queries && zpass;
    return pass;
}

static bool insideva(const vtxarray *va, const vec &p)
{
    loopk(3) if(p[k] < va->o[k] - 1 || p[k] > va->o[k] + va->size + 1) return false;
    return true;
}

// What the visibility sets alone say of an array's geometry.
static bool drawunlesspvs(vtxarray *va)
{
    ivec size = va->geommax;
    size.sub(va->geommin);
    va->occluded = pvsoccluded(va->geommin, size) ? OCCLUDE_GEOM : OCCLUDE_NOTHING;
    if(va->occluded == OCCLUDE_NOTHING) return true;
    vaoccluded++;
    return false;
}

static bool parentboxed(const vtxarray *va)
{
    return va->parent && va->parent->occluded >= OCCLUDE_BB;
}

static bool queryhides(vtxarray *va)
{
    return va->query && va->query->owner == va && checkquery(va->query);
}

bool occlusionstep(const occlusionpass &pass, vtxarray *va)
{
    if(!pass.queries || (!pass.depthpass && va->distance <= oqdist) || !camera1 || insideva(va, camera1->o))
    {
        va->query = nullptr;
        return drawunlesspvs(va);
    }
    if(parentboxed(va))
    {
        va->query = nullptr;
        va->occluded = OCCLUDE_PARENT;
        vaoccluded++;
        return false;
    }
    bool hidden = queryhides(va);
    va->occluded = hidden ? (va->occluded == OCCLUDE_NOTHING ? OCCLUDE_GEOM : OCCLUDE_BB) : OCCLUDE_NOTHING;
    va->query = newquery(va);
    if((!va->query && pass.depthpass) || va->occluded == OCCLUDE_NOTHING) return drawunlesspvs(va);
    vaoccluded++;
    return false;
}

bool redecideocclusion(vtxarray *va)
{
    if(va->occluded == OCCLUDE_NOTHING) return true;
    vaoccluded--;
    if(parentboxed(va) || queryhides(va))
    {
        va->occluded = OCCLUDE_BB;
        vaoccluded++;
        return false;
    }
    return drawunlesspvs(va);
}
