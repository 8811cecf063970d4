// Smoothed vertex normals for lighting: before a lighting run the normals of
// the faces meeting at every vertex position are gathered; during the run
// workers read the smoothed normal of a face corner and interpolate normals
// across a face while they walk its lumels.
#include "cube.h"
#include "lighting.h"
#include "octa.h"

VARR(lerpangle, 0, 44, 180);
VARR(lerpsubdiv, 0, 2, 4);
VARR(lerpsubdivsize, 4, 4, 128);

// The faces gathered at one vertex position: six 4-bit counters of the
// axis-aligned faces by orientation, and the list of other face normals.
struct nval
{
    int flat;
    int normals;

    nval() : flat(0), normals(-1) {}
};

struct normal
{
    int next;
    vec surface;
};

static inline uint mixbits(uint h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    return h ^ (h >> 16);
}

// Vertex positions match by exact value: every face sharing a corner
// computes it the same way. The positions of whole and half units have
// their low bits clear, so all bits are mixed into the bucket's.
static inline uint hthash(const vec &k)
{
    uint x, y, z;
    memcpy(&x, &k.x, sizeof(x));
    memcpy(&y, &k.y, sizeof(y));
    memcpy(&z, &k.z, sizeof(z));
    return mixbits(x ^ mixbits(y ^ mixbits(z)));
}

static inline bool htcmp(const vec &x, const vec &y) { return x == y; }

// Made for each run with about a bucket for every two cells of the world
// (a map has about as many corner positions as cells), so that the chains
// stay short however large the map is.
typedef hashtable<vec, nval> normaltable;
static normaltable *normalgroups = nullptr;

// The face normals in blocks that never move: a list grown by doubling
// would hold up to twice what a large map needs, and copy it as it grows.
enum { NORMALBLOCK = 1 << 16 };
static vector<normal *> normalblocks;
static int numnormals = 0;

static normal &newnormal()
{
    if(numnormals % NORMALBLOCK == 0) normalblocks.add(new normal[NORMALBLOCK]);
    normal &n = normalblocks[numnormals / NORMALBLOCK][numnormals % NORMALBLOCK];
    numnormals++;
    return n;
}

static const normal &normalat(int i) { return normalblocks[i / NORMALBLOCK][i % NORMALBLOCK]; }

static int normalbuckets()
{
    int cells = allocnodes * 8, buckets = 1 << 16;
    while(buckets < cells / 2 && buckets < (1 << 24)) buckets <<= 1;
    return buckets;
}
static float lerpthreshold = 0;
static int progress = 0;

// ---------------------------------------------------------------------------
// Gathering

static void addflat(const vec &pos, int orient)
{
    nval &val = (*normalgroups)[pos];
    // A counter holds at most 15 faces; more must not carry into the next
    // orientation's counter.
    if(((val.flat >> (4 * orient)) & 0xF) < 0xF) val.flat += 1 << (4 * orient);
}

static void addnormal(const vec &pos, const vec &surface)
{
    nval &val = (*normalgroups)[pos];
    normal &n = newnormal();
    n.next = val.normals;
    n.surface = surface;
    val.normals = numnormals - 1;
}

// False once the lighting run has been cancelled: the gathering stops.
static bool normalprogress()
{
    if(check_calclight_progress && !calclight_canceled)
    {
        renderprogress(float(progress) / max(allocnodes, 1), "computing normals...");
        check_calclight_canceled();
    }
    return !calclight_canceled;
}

// How many sample points an edge of a face of this size gets: 0, or a power
// of two whose pieces are at least lerpsubdivsize long.
static int facesubdiv(int size)
{
    if(lerpsubdiv <= 0 || size <= lerpsubdivsize) return 0;
    int subdiv = 1 << lerpsubdiv;
    while(size / subdiv < lerpsubdivsize) subdiv >>= 1;
    return subdiv;
}

// Calls add(point, k) for the start of an edge (k 0) and for its subdiv - 1
// sample points (k 1 ..).
template<class F>
static void sampleedge(const vec &start, const vec &end, int subdiv, F add)
{
    add(start, 0);
    if(subdiv < 2) return;
    vec step = vec(end).sub(start).div(subdiv);
    if(step.iszero()) return;
    for(int k = 1; k < subdiv; k++) add(vec(step).mul(k).add(start), k);
}

static void addfacenormals(const cube &c, int orient, const vec *pos, int size)
{
    plane planes[2];
    int numplanes = 0;
    if(!flataxisface(c, orient))
    {
        numplanes = genclipplane(c, orient, pos, planes);
        if(!numplanes) return;
    }
    int subdiv = facesubdiv(size);
    bool bent = numplanes >= 2;
    // Corners 0 and 2 of a bent face lie on both planes: they get the mean.
    vec avg = bent ? vec(planes[0]).add(planes[1]).normalize() : vec(0.0f);
    int f[4];
    loopk(4) f[k] = faceverts(c, orient, k);
    loopj(4)
    {
        const vec &start = pos[f[j]], &end = pos[f[(j + 1) & 3]];
        if(start == end) continue;
        // An axis-aligned face counts as flat at its points, a face of one
        // plane has its normal everywhere; along an edge of a bent face the
        // normal turns from s at the start towards e at the end.
        if(!numplanes) sampleedge(start, end, subdiv, [&](const vec &p, int) { addflat(p, orient); });
        else if(!bent) sampleedge(start, end, subdiv, [&](const vec &p, int) { addnormal(p, planes[0]); });
        else
        {
            const vec &s = j == 1 ? planes[0] : (j == 3 ? planes[1] : avg);
            const vec &e = j == 0 ? planes[0] : (j == 2 ? planes[1] : avg);
            sampleedge(start, end, subdiv, [&](const vec &p, int k) {
                addnormal(p, k ? vec(e).sub(s).mul(k).div(subdiv).add(s).normalize() : s);
            });
        }
    }
}

void addnormals(const cube &c, const ivec &o, int size)
{
    if(!normalprogress()) return;
    if(c.children)
    {
        progress++;
        int half = size >> 1;
        loopi(8) addnormals(c.children[i], ivec(i, o, half), half);
        return;
    }
    if(isempty(c)) return;

    int usefaces[6], vertused = 0;
    loopi(6)
    {
        usefaces[i] = visibletris(c, i, o.x, o.y, o.z, size);
        if(usefaces[i]) vertused |= fvmasks[1 << i];
    }
    vec pos[8];
    loopk(8) if(vertused & (1 << k)) calcvert(c, o.x, o.y, o.z, size, pos[k], k);
    loopi(6) if(usefaces[i])
    {
        if(!normalprogress()) return;
        if(c.texture[i] == DEFAULT_SKY) continue;
        addfacenormals(c, i, pos, size);
    }
}

void calcnormals()
{
    if(!lerpangle) return;
    lerpthreshold = cosf(lerpangle * RAD) - 1e-5f;
    progress = 1;
    clearnormals();
    normalgroups = new normaltable(normalbuckets());
    int half = worldsize >> 1;
    loopi(8) addnormals(worldroot[i], ivec(i, 0, 0, 0, half), half);
}

void clearnormals()
{
    DELETEP(normalgroups);
    normalblocks.deletearrays();
    numnormals = 0;
}

// ---------------------------------------------------------------------------
// Lookups (read by lighting workers)

// The flat faces along one axis that bend little enough from surface.
static void addflatnormals(const nval &val, const vec &surface, int dim, float t, vec &v, int &count)
{
    int neg = (val.flat >> (8 * dim)) & 0xF, pos = (val.flat >> (8 * dim + 4)) & 0xF;
    if(surface[dim] >= t)
    {
        v[dim] += pos;
        count += pos;
    }
    else if(surface[dim] <= -t)
    {
        v[dim] -= neg;
        count += neg;
    }
}

void findnormal(const vec &key, const vec &surface, vec &v)
{
    const nval *val = normalgroups ? normalgroups->access(key) : nullptr;
    if(!val)
    {
        v = surface;
        return;
    }
    v = vec(0.0f);
    int count = 0;
    loopi(3) addflatnormals(*val, surface, i, lerpthreshold, v, count);
    for(int i = val->normals; i >= 0; i = normalat(i).next)
    {
        const normal &n = normalat(i);
        if(n.surface.dot(surface) >= lerpthreshold)
        {
            v.add(n.surface);
            count++;
        }
    }
    if(count > 1) v.normalize();
    else if(!count) v = surface;
}

// ---------------------------------------------------------------------------
// Interpolation across a face

void calclerpverts(const vec2 *c, const vec *n, lerpvert *lv, int &numv)
{
    int kept = 0;
    loopi(numv)
    {
        if(i)
        {
            if(c[i] == c[i - 1] && n[i] == n[i - 1]) continue;
            if(i == numv - 1 && c[i] == c[0] && n[i] == n[0]) continue;
        }
        lv[kept].normal = n[i];
        lv[kept].u = c[i].x;
        lv[kept].v = c[i].y;
        kept++;
    }
    numv = kept;
}

static void setlerpstep(float v, lerpbounds &bounds)
{
    const lerpvert &lo = *bounds.min, &hi = *bounds.max;
    if(lo.v + 1 > hi.v)
    {
        // An edge less than one unit high.
        bounds.nstep = vec(0.0f);
        bounds.normal = lo.normal;
        if(lo.normal != hi.normal) bounds.normal.add(hi.normal).normalize();
        bounds.ustep = 0;
        bounds.u = lo.u;
        return;
    }
    float h = hi.v - lo.v;
    bounds.nstep = vec(hi.normal).sub(lo.normal).div(h);
    bounds.normal = vec(bounds.nstep).mul(v - lo.v).add(lo.normal);
    bounds.ustep = (hi.u - lo.u) / h;
    bounds.u = lo.u + bounds.ustep * (v - lo.v);
}

static inline const lerpvert *prevlerpvert(const lerpvert *lv, int numv, const lerpvert *p)
{
    return p > lv ? p - 1 : lv + numv - 1;
}

static inline const lerpvert *nextlerpvert(const lerpvert *lv, int numv, const lerpvert *p)
{
    return p < lv + numv - 1 ? p + 1 : lv;
}

void initlerpbounds(const lerpvert *lv, int numv, lerpbounds &start, lerpbounds &end)
{
    const lerpvert *first = &lv[0], *second = nullptr;
    for(int i = 1; i < numv; i++)
    {
        if(lv[i].v < first->v)
        {
            second = first;
            first = &lv[i];
        }
        else if(!second || lv[i].v < second->v) second = &lv[i];
    }

    if(int(first->v) < int(second->v)) start.min = end.min = first;
    else if(first->u <= second->u)
    {
        start.min = first;
        end.min = second;
    }
    else
    {
        start.min = second;
        end.min = first;
    }

    bool clockwise = (lv[1].u - lv[0].u) * (lv[2].v - lv[0].v) > (lv[1].v - lv[0].v) * (lv[2].u - lv[0].u);
    start.winding = end.winding = clockwise ? 1 : -1;
    start.max = clockwise ? prevlerpvert(lv, numv, start.min) : nextlerpvert(lv, numv, start.min);
    end.max = clockwise ? nextlerpvert(lv, numv, end.min) : prevlerpvert(lv, numv, end.min);

    setlerpstep(0, start);
    setlerpstep(0, end);
}

// Moves one edge on to the next corner once row v has passed its end;
// forward walks the corner list upwards.
static void advancelerpbounds(float v, const lerpvert *lv, int numv, lerpbounds &bounds, bool forward)
{
    if(v < bounds.max->v) return;
    const lerpvert *next = forward ? nextlerpvert(lv, numv, bounds.max) : prevlerpvert(lv, numv, bounds.max);
    if(next->v <= bounds.max->v) return;
    bounds.min = bounds.max;
    bounds.max = next;
    setlerpstep(v, bounds);
}

void lerpnormal(float v, const lerpvert *lv, int numv, lerpbounds &start, lerpbounds &end, vec &normal, vec &nstep)
{
    advancelerpbounds(v, lv, numv, start, start.winding < 0);
    advancelerpbounds(v, lv, numv, end, end.winding > 0);

    if(start.u + 1 > end.u)
    {
        // A row less than one unit wide.
        nstep = vec(0.0f);
        normal = vec(start.normal).add(end.normal).normalize();
    }
    else
    {
        vec a = vec(start.normal).normalize(), b = vec(end.normal).normalize();
        nstep = b.sub(a).div(end.u - start.u);
        normal = vec(nstep).mul(-start.u).add(a).normalize();
    }

    start.normal.add(start.nstep);
    start.u += start.ustep;
    end.normal.add(end.nstep);
    end.u += end.ustep;
}

// ---------------------------------------------------------------------------
// Per-cell storage

void newnormals(cube &c)
{
    cubeext *ext = newcubeext(c);
    if(ext->normals) return;
    ext->normals = new surfacenormals[6];
    memset(ext->normals, 128, 6 * sizeof(surfacenormals));
}

void freenormals(cube &c)
{
    if(c.ext) DELETEA(c.ext->normals);
}
