// Hardware occlusion queries: two pools that alternate frame by frame, so
// that this frame reads the results of the queries issued in the last one
// while it issues its own; the box drawn under a query for an array kept
// hidden, and the groups of arrays that stay hidden queried together; and
// the per-array decision of the opaque pass built on them.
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
VAR(oqgroups, 0, 1, 1);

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

// ---------------------------------------------------------------------------
// Query groups
//
// Where walls hide most of the world, most arrays in view stay hidden frame
// after frame, and a query of its own for each of them costs the driver more
// than the geometry that is drawn. An array hidden in each of the last two
// frames is queried with the others of its neighbourhood instead: their
// boxes are drawn under one query once the pass's geometry is down. Each
// member's samples count in the group's, so a group that saw fewer than
// oqfrags hides them all; one that saw more leaves its members to be drawn,
// or queried alone until they are hidden twice again.

namespace
{
    // A group gathers the arrays of one cell this many levels above theirs.
    enum { GROUPLEVELS = 2, GROUPSLOTS = 2 * MAXQUERY };

    struct querygroup
    {
        ivec cell;
        int scale, members, first;
        occludequery *query;
    };

    // The groups of a frame live as long as its queries: the members read
    // their verdict in the next frame.
    struct groupframe
    {
        int numgroups;
        querygroup groups[MAXQUERY];
    };

    groupframe groupframes[2];

    // This frame's groups by cell; a slot of an earlier frame is empty.
    struct groupslot
    {
        uint frame;
        int group;
    };

    groupslot groupslots[GROUPSLOTS];
    uint groupframeno = 1;

    struct groupmember
    {
        vtxarray *va;
        int group;
    };

    // This frame's members, until their boxes are drawn.
    vector<groupmember> groupmembers;
    vector<vtxarray *> groupordered;

    inline uint groupslotof(const ivec &cell, int scale)
    {
        return (uint(cell.x) * 73856093u ^ uint(cell.y) * 19349663u ^ uint(cell.z) * 83492791u ^ uint(scale) * 2654435761u) &
               (GROUPSLOTS - 1);
    }

    // The group of the array's cell in this frame, made with its query when
    // the array is the first; null when the pool is spent.
    querygroup *findgroup(const vtxarray *va)
    {
        int scale = GROUPLEVELS;
        for(int size = va->size; size > 1; size >>= 1) scale++;
        ivec cell(va->o.x >> scale, va->o.y >> scale, va->o.z >> scale);
        groupframe &gf = groupframes[flipquery];
        for(uint i = groupslotof(cell, scale);; i = (i + 1) & (GROUPSLOTS - 1))
        {
            groupslot &slot = groupslots[i];
            if(slot.frame != groupframeno)
            {
                if(gf.numgroups >= MAXQUERY) return nullptr;
                querygroup &g = gf.groups[gf.numgroups];
                g.query = newquery(&g);
                if(!g.query) return nullptr;
                g.cell = cell;
                g.scale = scale;
                g.members = 0;
                slot.frame = groupframeno;
                slot.group = gf.numgroups++;
                return &g;
            }
            querygroup &g = gf.groups[slot.group];
            if(g.scale == scale && g.cell == cell) return &g;
        }
    }

    bool joingroup(vtxarray *va)
    {
        querygroup *g = findgroup(va);
        if(!g) return false;
        va->query = g->query;
        va->queryowner = g;
        g->members++;
        groupmember &m = groupmembers.add();
        m.va = va;
        m.group = int(g - groupframes[flipquery].groups);
        return true;
    }

    void resetgroups()
    {
        groupframes[flipquery].numgroups = 0;
        groupmembers.setsize(0);
        // The counter goes round only after four billion frames; the slots
        // are cleared then, so that none of that old frame looks current.
        if(!++groupframeno)
        {
            memset(groupslots, 0, sizeof(groupslots));
            groupframeno = 1;
        }
    }
}

int getnumqueries() { return queryframes[flipquery].cur; }

void flipqueries()
{
    flipquery = 1 - flipquery;
    queryframe &qf = queryframes[flipquery];
    loopi(qf.cur) qf.queries[i].owner = nullptr;
    qf.cur = 0;
    resetgroups();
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

// The quads of drawbb, inside the caller's glBegin(GL_QUADS).
static void bbquads(const ivec &bo, const ivec &br, const vec &camera)
{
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
}

void drawbb(const ivec &bo, const ivec &br, const vec &camera)
{
    glBegin(GL_QUADS);
    bbquads(bo, br, camera);
    glEnd();
}

static vec querycamera()
{
    vec camera = camera1->o;
    if(reflecting) camera.z = reflectz;
    return camera;
}

static void vaboxquads(const vtxarray *va, bool full, const vec &camera)
{
    ivec bo = full ? va->bbmin : va->geommin, br = full ? va->bbmax : va->geommax;
    br.sub(bo);
    bbquads(bo, br, camera);
}

void drawquerybox(occludequery *query, vtxarray *va, bool full)
{
    if(!query || !camera1) return;
    startquery(query);
    glBegin(GL_QUADS);
    vaboxquads(va, full, querycamera());
    glEnd();
    endquery(query);
    if(ati_oq_bug) glFlush();
}

bool hasquerygroups() { return groupmembers.length() > 0; }

// The members in the order of their groups, each group's in the order they
// joined.
static const vtxarray *const *membersbygroup(groupframe &gf)
{
    int start = 0;
    loopi(gf.numgroups)
    {
        gf.groups[i].first = start;
        start += gf.groups[i].members;
    }
    groupordered.setsize(0);
    vtxarray **ordered = groupordered.pad(groupmembers.length());
    loopv(groupmembers) ordered[gf.groups[groupmembers[i].group].first++] = groupmembers[i].va;
    return ordered;
}

void drawquerygroups()
{
    groupframe &gf = groupframes[flipquery];
    if(groupmembers.empty() || !camera1) return;
    vec camera = querycamera();
    const vtxarray *const *member = membersbygroup(gf);
    loopi(gf.numgroups)
    {
        querygroup &g = gf.groups[i];
        // One draw for the group: the driver's cost is per draw as much
        // as per box.
        startquery(g.query);
        glBegin(GL_QUADS);
        loopj(g.members) vaboxquads(*member++, true, camera);
        glEnd();
        endquery(g.query);
        if(ati_oq_bug) glFlush();
    }
    // Drawn once: the views drawn after the main one (water, glare) must
    // not count their samples in these queries.
    groupmembers.setsize(0);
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

// A group's record is reused two frames on, by another group at the same
// place; its old members are all decided again in between (every array in
// view is, each main frame, and one coming back into view starts without a
// query), so none of them reads the newcomer's answer.
static bool ownsquery(const vtxarray *va)
{
    return va->query && va->queryowner && va->query->owner == va->queryowner;
}

static bool queryhides(vtxarray *va)
{
    return ownsquery(va) && checkquery(va->query);
}

// Drawn unless the visibility sets hide it; its box still goes under its
// query, if it has one.
static int drawarray(vtxarray *va)
{
    if(drawunlesspvs(va)) return OCCLUSION_DRAW;
    return va->query ? OCCLUSION_BOX : OCCLUSION_SKIP;
}

int occlusionstep(const occlusionpass &pass, vtxarray *va)
{
    if(!pass.queries || (!pass.depthpass && va->distance <= oqdist) || !camera1 || insideva(va, camera1->o))
    {
        va->query = nullptr;
        return drawarray(va);
    }
    if(parentboxed(va))
    {
        va->query = nullptr;
        va->occluded = OCCLUDE_PARENT;
        vaoccluded++;
        return OCCLUSION_SKIP;
    }
    bool hidden = queryhides(va);
    // A group seen says nothing of which members showed: with a depth pass
    // each takes a box query of its own, which this frame's colour pass
    // reads; without one they are drawn.
    bool woken = !hidden && ownsquery(va) && va->queryowner != va && pass.depthpass;
    if(woken) va->occluded = OCCLUDE_GEOM;
    else va->occluded = hidden ? (va->occluded == OCCLUDE_NOTHING ? OCCLUDE_GEOM : OCCLUDE_BB) : OCCLUDE_NOTHING;
    if(va->occluded == OCCLUDE_BB && oqgroups && joingroup(va))
    {
        vaoccluded++;
        return OCCLUSION_SKIP;
    }
    va->query = newquery(va);
    va->queryowner = va;
    if((!va->query && pass.depthpass) || va->occluded == OCCLUDE_NOTHING) return drawarray(va);
    vaoccluded++;
    return va->query ? OCCLUSION_BOX : OCCLUSION_SKIP;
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
