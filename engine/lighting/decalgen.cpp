// A decal's triangles: the faces around its centre that look towards its
// surface direction, cut to the square of its radius in its own tangent
// frame and written three vertices a triangle into its type's ring.
#include "decal.h"
#include "facewalk.h"
#include "lighting.h"
#include "localplayer.h"

#include <cmath>

namespace
{
    // The vertices written for the decal being added, and the first.
    int written = 0, firstvert = -1;

    bool finitevec(const vec &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    // v's part in the plane of unit normal n, normalised; false when v
    // lies (nearly) along n and has none to speak of.
    bool inplane(vec &v, const vec &n)
    {
        // Takes away the part of v along n. What is left shrinks to nothing as v nears n, and the
        // test below is written as !(m > 1e-4f) so that a NaN length is refused too.
        v.sub(vec(n).mul(n.dot(v)));
        float m = v.magnitude();
        if(!(m > 1e-4f)) return false;
        v.div(m);
        return true;
    }
}

// False when the face step has to end: no room for the polygon in the ring.
bool decalrenderer::addpolygon(const vec *poly, int numv, const vec &n, const vec &p)
{
    float r = decalradius;
    if(n.dot(decalnormal) <= 0) return true;
    // The signed distance of the face's plane from the centre, measured along n. A face beyond the
    // radius is skipped with true, because false would make gendecaltris drop the second triangle
    // of the face as well.
    float dist = n.dot(vec(p).sub(decalcenter));
    if(fabs(dist) > r) return true;
    vec pcenter = vec(n).mul(dist).add(decalcenter);
    vec pt = decaltangent, pb = decalbitangent;
    // Both axes are laid into the face's plane and pb is then made perpendicular to pt, so the
    // decal's square stays square on a slanted face.
    if(!inplane(pt, n) || !inplane(pb, n) || !inplane(pb, pt)) return true;
    float ptc = pt.dot(pcenter), pbc = pb.dot(pcenter);
    const plane cuts[4] = { plane(pt, r - ptc), plane(vec(pt).neg(), ptc + r), plane(pb, r - pbc),
                            plane(vec(pb).neg(), pbc + r) };
    // The cuts alternate between two buffers so that none writes the one it reads. A convex
    // polygon gains at most one corner a cut, so four corners grow to eight at most and fit in
    // twelve.
    vec work[2][12];
    const vec *src = poly;
    loopi(4)
    {
        numv = decalclip(src, numv, cuts[i], work[i & 1]);
        src = work[i & 1];
        if(numv <= 2) return true;
    }
    // Maps the square's width of 2r onto tsz of the texture. With DF_RND4, r = 8 and decalu = 0.5,
    // scale is 0.03125 and u runs from 0.5 at ptc - 8 to 1.0 at ptc + 8.
    float tsz = flags & DF_RND4 ? 0.5f : 1.0f, scale = tsz * 0.5f / r;
    float tu = decalu + tsz * 0.5f - ptc * scale, tv = decalv + tsz * 0.5f - pbc * scale;
    int total = 3 * (numv - 2);
    if(total > maxverts - 3) return false;
    while(availverts < total) if(!freedecal()) return false;
    availverts -= total;
    if(firstvert < 0) firstvert = endvert;
    loopk(numv - 2)
    {
        const vec *tri[3] = { &src[0], &src[k + 1], &src[k + 2] };
        loopj(3)
        {
            decalvert &dv = verts[endvert++];
            dv.pos = *tri[j];
            dv.u = pt.dot(dv.pos) * scale + tu;
            dv.v = pb.dot(dv.pos) * scale + tv;
            dv.color = decalcolor;
            dv.alpha = 255;
        }
        // The wrap is tested after a whole triangle, so maxverts has to be a multiple of three, or
        // the writes above would run past the ring.
        if(endvert >= maxverts) endvert = 0;
    }
    written += total;
    return true;
}

void decalrenderer::gendecaltris(cube &cu, int orient, vec *v, bool solid)
{
    int f[4];
    loopk(4) f[k] = solid ? fv[orient][k] : faceverts(cu, orient, k);
    const vec &p = v[f[0]];
    if(solid)
    {
        vec n(0, 0, 0);
        n[dimension(orient)] = dimcoord(orient) ? 1 : -1;
        const vec quad[4] = { v[f[0]], v[f[1]], v[f[2]], v[f[3]] };
        addpolygon(quad, 4, n, p);
        return;
    }
    vec e = vec(v[f[2]]).sub(p), na, nb;
    na.cross(vec(v[f[1]]).sub(p), e);
    nb.cross(e, vec(v[f[3]]).sub(p));
    // A zero cross product marks a half that has collapsed to a line, and that half is left out. A
    // flat face goes out as one quad, a bent one as two triangles with a normal each.
    bool hasa = !na.iszero(), hasb = !nb.iszero(), bent = faceconvexity(cu, orient) != 0;
    if(hasa)
    {
        na.normalize();
        const vec poly[4] = { v[f[0]], v[f[1]], v[f[2]], v[f[3]] };
        if(!addpolygon(poly, hasb && !bent ? 4 : 3, na, p)) return;
    }
    if(hasb && (!hasa || bent))
    {
        nb.normalize();
        const vec tri[3] = { v[f[0]], v[f[2]], v[f[3]] };
        addpolygon(tri, 3, nb, p);
    }
}

void decalrenderer::gendecaltris(cube *cu, const ivec &o, int size, uchar *vismasks, uchar avoid)
{
    walkfaces(*this, cu, o, size, vismasks, avoid, bborigin, bbsize);
}

void decalrenderer::adddecal(const vec &center, const vec &dir, float radius, const bvec &color, int info)
{
    if(!decals) return;
    int isz = int(ceilf(radius));
    bborigin = ivec(center).sub(ivec(isz, isz, isz));
    bbsize = ivec(2 * isz, 2 * isz, 2 * isz);
    decalcolor = color;
    decalcenter = center;
    decalradius = radius;
    decalnormal = dir;
    vec t(dir.z, -dir.x, dir.y);
    decaltangent = vec(t).sub(vec(dir).mul(t.dot(dir)));
    if(flags & DF_ROTATE) decaltangent.rotate(float((randomMT() & 0xFFFFFF) % 360) * RAD, dir);
    decaltangent.normalize();
    decalbitangent.cross(decaltangent, dir);
    // The low two bits of info pick a quarter of the texture: info = 2 gives decalu 0 and decalv
    // 0.5.
    if(flags & DF_RND4)
    {
        decalu = info & 1 ? 0.5f : 0;
        decalv = info & 2 ? 0.5f : 0;
    }
    written = 0;
    firstvert = -1;
    if(worldroot) gendecaltris(worldroot, ivec(0, 0, 0), worldsize >> 1);
    if(dbgdec)
        conoutf(CON_DEBUG, "tris = %d, verts = %d, total tris = %d", written / 3, written, (maxverts - 3 - availverts) / 3);
    // A decal that met no face takes no record. For the others endvert is one past the last vertex
    // and may have wrapped to 0; both indexes have to fit a ushort.
    if(!written) return;
    decalinfo &d = newdecal();
    d.color = color;
    d.millis = lastmillis;
    d.startvert = ushort(firstvert);
    d.endvert = ushort(endvert);
}

void initdecals() { loopi(NUMDECALTYPES) decalrendererof(i).init(maxdecaltris); }

void cleardecals() { loopi(NUMDECALTYPES) decalrendererof(i).cleardecals(); }

// What scripts and particles hand in is held to what a decal can be: a
// finite centre, a radius within bounds, a direction that has one.
void adddecal(int type, const vec &center, const vec &surface, float radius, const bvec &color, int info)
{
    if(!showdecals || type < 0 || type >= NUMDECALTYPES) return;
    if(!finitevec(center) || !finitevec(surface) || surface.iszero() || !std::isfinite(radius))
    {
        logger::log(logger::WARNING, "adddecal: refusing a decal without a finite centre, direction and radius\n");
        return;
    }
    vec dir = vec(surface).normalize();
    if(!finitevec(dir)) return;
    // The lower bound also keeps addpolygon from dividing by a zero radius.
    radius = clamp(radius, 0.5f, MAXDECALRADIUS);
    if(camera1 && center.dist(camera1->o) - radius > maxdecaldistance) return;
    decalrendererof(type).adddecal(center, dir, radius, color, info);
}

void renderdecals(bool mainpass)
{
    bool rendered = false;
    loopi(NUMDECALTYPES)
    {
        decalrenderer &d = decalrendererof(i);
        // Decals age in the main pass alone, so further passes don't repeat the work, and they go
        // on ageing while showdecals is off.
        if(mainpass)
        {
            d.clearfadeddecals();
            d.fadeindecals();
            d.fadeoutdecals();
        }
        if(!showdecals || !d.hasdecals()) continue;
        if(!rendered)
        {
            decalrenderer::setuprenderstate();
            rendered = true;
        }
        d.render();
    }
    if(rendered) decalrenderer::cleanuprenderstate();
}
