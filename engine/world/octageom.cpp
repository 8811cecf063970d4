// Cube geometry: corner positions from the edge bytes, the shape of single
// faces (convexity, triangle order, planes), and the conversion of old maps
// whose edge bytes held face spans instead of corner positions.
#include "cube.h"
#include "octa.h"

// ---------------------------------------------------------------------------
// Corners

void genvectorvert(const ivec &p, const cube &c, ivec &v)
{
    v.x = edgeval(c, p, 0, p.x);
    v.y = edgeval(c, p, 1, p.y);
    v.z = edgeval(c, p, 2, p.z);
}

void calcvert(const cube &c, int x, int y, int z, int size, vec &v, int i, bool solid)
{
    ivec vv;
    if(solid || isentirelysolid(c)) vv = cubecoords[i];
    else genvectorvert(cubecoords[i], c, vv);
    v = vv.tovec().mul(size * 0.125f).add(vec(float(x), float(y), float(z)));
}

// ---------------------------------------------------------------------------
// Faces

int faceconvexity(const cube &c, int orient)
{
    if(flataxisface(c, orient)) return 0;
    ivec v[4];
    loopi(4) genvectorvert(cubecoords[fv[orient][i]], c, v[i]);
    ivec n;
    n.cross(ivec(v[1]).sub(v[0]), ivec(v[2]).sub(v[0]));
    int d0 = n.dot(v[0]), d3 = n.dot(v[3]);
    return d0 < d3 ? -1 : (d0 > d3 ? 1 : 0);
}

int faceorder(const cube &c, int orient)
{
    return faceconvexity(c, orient) < 0 ? 1 : 0;
}

int faceverts(const cube &c, int orient, int vert)
{
    return fv[orient][(vert + faceorder(c, orient)) & 3];
}

int visibleorient(const cube &c, int orient)
{
    if(!touchingface(c, orient)) return orient;
    loopi(2)
    {
        int e0 = faceedgesidx[orient][2 * i], e1 = faceedgesidx[orient][2 * i + 1];
        uchar a = c.edges[e0], b = c.edges[e1];
        if(crushededge(a, 0) && crushededge(b, 0)) return 2 * (e0 >> 2);
        if(crushededge(a, 1) && crushededge(b, 1)) return 2 * (e0 >> 2) + 1;
    }
    return orient;
}

int genclipplane(const cube &c, int orient, const vec *v, plane *clip, int vis)
{
    int convex = faceconvexity(c, orient), order = convex < 0 ? 1 : 0;
    const vec &a = v[fv[orient][order]], &b = v[fv[orient][order + 1]],
              &e = v[fv[orient][order + 2]], &f = v[fv[orient][(order + 3) & 3]];
    if(a == e) return 0;
    int planes = 0;
    if((vis & 1) && a != b && b != e) planethrough(clip[planes++], a, b, e);
    if(!(vis & 2) || f == a || f == e) return planes;
    // A planar face needs one plane.
    if(planes && !convex) return planes;
    planethrough(clip[planes++], a, e, f);
    return planes;
}

// ---------------------------------------------------------------------------
// Old edge-span maps

void genvertp(const cube &c, const ivec &p1, const ivec &p2, const ivec &p3, plane &pl)
{
    int dim = 0;
    if(p1.y == p2.y && p2.y == p3.y) dim = 1;
    else if(p1.z == p2.z && p2.z == p3.z) dim = 2;

    int coord = p1[dim];
    ivec v1(p1), v2(p2), v3(p3);
    v1[dim] = edgeval(c, p1, dim, coord);
    v2[dim] = edgeval(c, p2, dim, coord);
    v3[dim] = edgeval(c, p3, dim, coord);

    ivec n;
    n.cross(ivec(v3).sub(v1), ivec(v2).sub(v1));
    vec normal = n.tovec();
    float mag = normal.magnitude();
    pl.x = normal.x;
    pl.y = normal.y;
    pl.z = normal.z;
    if(!mag) return;
    pl.div(mag);
    pl.offset = -pl.dot(v1.tovec());
}

bool threeplaneintersect(const plane &pl1, const plane &pl2, const plane &pl3, vec &dest)
{
    vec t1 = vec().cross(pl2, pl3), t2 = vec().cross(pl3, pl1), t3 = vec().cross(pl1, pl2);
    float denom = t3.dot(pl3);
    dest = t1.mul(pl1.offset).add(t2.mul(pl2.offset)).add(t3.mul(pl3.offset)).neg();
    if(denom == 0) return false;
    dest.div(denom);
    return true;
}

void genedgespanvert(const ivec &p, const cube &c, vec &v)
{
    ivec p1(8 - p.x, p.y, p.z), p2(p.x, 8 - p.y, p.z), p3(p.x, p.y, 8 - p.z);
    plane plane1(vec(0.0f), 0), plane2(vec(0.0f), 0), plane3(vec(0.0f), 0);
    genvertp(c, p, p1, p2, plane1);
    genvertp(c, p, p2, p3, plane2);
    genvertp(c, p, p3, p1, plane3);

    // Where two planes coincide the corner is taken against the full cell.
    cube s;
    solidfaces(s);
    if(plane1 == plane2) genvertp(s, p, p1, p2, plane1);
    if(plane3 == plane1) genvertp(s, p, p1, p2, plane1);
    if(plane3 == plane2) genvertp(s, p, p2, p3, plane2);

    threeplaneintersect(plane1, plane2, plane3, v);
    // Clamped into the cell; a NaN is left for the caller to judge.
    loopi(3)
    {
        if(v[i] > 8) v[i] = 8;
        else if(v[i] < 0) v[i] = 0;
    }
}

// The nibble for a converted corner coordinate. Planes that meet in no point
// give NaN; such a corner keeps its place on the undeformed cell.
static inline int edgespanpos(float f, int corner)
{
    if(f != f) return corner;
    return int(clamp(f, 0.0f, 8.0f) + 0.49f);
}

void edgespan2vectorcube(cube &c)
{
    if(c.children) loopi(8) edgespan2vectorcube(c.children[i]);
    if(isentirelysolid(c) || isempty(c)) return;
    cube o = c;
    loop(x, 2) loop(y, 2) loop(z, 2)
    {
        ivec p(8 * x, 8 * y, 8 * z);
        vec v;
        genedgespanvert(p, c, v);
        edgeset(cubeedge(o, 0, y, z), x, edgespanpos(v.x, p.x));
        edgeset(cubeedge(o, 1, z, x), y, edgespanpos(v.y, p.y));
        edgeset(cubeedge(o, 2, x, y), z, edgespanpos(v.z, p.z));
    }
    c = o;
}

void converttovectorworld()
{
    conoutf(CON_WARN, "WARNING: old map, use savecurrentmap");
    loopi(8) edgespan2vectorcube(worldroot[i]);
}
