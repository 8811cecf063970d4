// Carrying a face's light over to a smaller face that lies within it, so
// that what an edit did not change keeps the light it had: a lit face's
// lightmap is laid onto the face's plane by a linear map, so the part of it
// under any smaller face of that plane is found from the lit face's corners
// and their lightmap coordinates.
#include "cube.h"
#include "lighting.h"
#include "octa.h"

namespace
{
    // A linear function of the face plane's two coordinates (u along C[d],
    // v along R[d]), fitted through three corners.
    struct planemap
    {
        vec2 origin, du, dv;
        float det = 0;

        planemap(const vec2 &p0, const vec2 &p1, const vec2 &p2) : origin(p0), du(vec2(p1).sub(p0)), dv(vec2(p2).sub(p0))
        {
            det = du.x * dv.y - du.y * dv.x;
        }

        bool usable() const { return fabsf(det) > 1e-4f; }

        // The value at p of the function that is f0, f1, f2 at the corners.
        float at(const vec2 &p, float f0, float f1, float f2) const
        {
            vec2 r = vec2(p).sub(origin);
            float a = (r.x * dv.y - r.y * dv.x) / det, b = (du.x * r.y - du.y * r.x) / det;
            return f0 + a * (f1 - f0) + b * (f2 - f0);
        }
    };

    vec2 inplane(const vec &p, int dim) { return vec2(p[C[dim]], p[R[dim]]); }

    // Three corners of the lit face that span its plane, or false.
    bool spanningcorners(const vec2 *p, int &i0, int &i1, int &i2)
    {
        static const int tries[4][3] = { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 1, 3 }, { 1, 2, 3 } };
        for(const int *t : tries)
        {
            if(!planemap(p[t[0]], p[t[1]], p[t[2]]).usable()) continue;
            i0 = t[0];
            i1 = t[1];
            i2 = t[2];
            return true;
        }
        return false;
    }

    float texcoord(const surfaceinfo &s, int corner, int axis) { return s.texcoords[2 * corner + axis]; }

    // The lit face's lightmap is one linear map only when its fourth corner
    // follows from the other three (a face lit as two bent triangles is not).
    bool flatlightmap(const planemap &m, const vec2 *p, const surfaceinfo &src, int i0, int i1, int i2)
    {
        loopk(4)
        {
            if(k == i0 || k == i1 || k == i2) continue;
            loopl(2)
            {
                float want = m.at(p[k], texcoord(src, i0, l), texcoord(src, i1, l), texcoord(src, i2, l));
                if(fabsf(want - texcoord(src, k, l)) > 2) return false;
            }
        }
        return true;
    }

    uchar bytefrom(float f) { return uchar(clamp(int(roundf(f)), 0, 255)); }
}

bool carrylight(cube &dst, int orient, const vec *corners, const surfaceinfo &src, const surfacenormals *srcnormals,
                const vec *srccorners)
{
    if(src.layer & LAYER_BLEND) return false;
    int dim = dimension(orient), i0, i1, i2;
    vec2 p[4], q[4];
    loopk(4)
    {
        p[k] = inplane(srccorners[k], dim);
        q[k] = inplane(corners[k], dim);
    }
    if(!spanningcorners(p, i0, i1, i2)) return false;
    planemap m(p[i0], p[i1], p[i2]);
    surfaceinfo carried = src;
    if(src.lmid >= LMID_RESERVED)
    {
        if(!flatlightmap(m, p, src, i0, i1, i2)) return false;
        loopk(4) loopl(2)
        {
            float f = m.at(q[k], texcoord(src, i0, l), texcoord(src, i1, l), texcoord(src, i2, l));
            // A corner off the lit face's lightmap is not under it.
            if(f < -1 || f > 256) return false;
            carried.texcoords[2 * k + l] = bytefrom(f);
        }
    }
    surfaceinfo *surfs = facesurfaces(dst);
    // A stale cell is lit again whole.
    if(!surfs) return true;
    surfs[orient] = carried;
    if(srcnormals)
    {
        newnormals(dst);
        const bvec *n = srcnormals->normals;
        loopk(4) loopl(3) dst.ext->normals[orient].normals[k][l] = bytefrom(m.at(q[k], n[i0][l], n[i1][l], n[i2][l]));
    }
    else if(dst.ext->normals) loopk(4) dst.ext->normals[orient].normals[k] = bvec(128, 128, 128);
    return true;
}

bool carrypartlight(const cube &whole, const surfaceinfo *surfs, const ivec &wo, int wsize, cube &part, const ivec &po,
                    int psize)
{
    if(isempty(part)) return true;
    if(!isentirelysolid(whole) || !isentirelysolid(part) || !facesurfaces(part)) return false;
    const surfacenormals *normals = whole.ext ? whole.ext->normals : nullptr;
    loopj(6)
    {
        int d = dimension(j), side = dimcoord(j);
        // A face inside the whole lies against another part of it.
        if(po[d] + side * psize != wo[d] + side * wsize) continue;
        if(whole.merged & (1 << j)) return false;
        vec from[4], to[4];
        loopk(4)
        {
            calcvert(whole, wo.x, wo.y, wo.z, wsize, from[k], fv[j][k]);
            calcvert(part, po.x, po.y, po.z, psize, to[k], fv[j][k]);
        }
        if(!carrylight(part, j, to, surfs[j], normals ? &normals[j] : nullptr, from)) return false;
    }
    return true;
}

void splitlight(const cube &parent, const surfaceinfo *surfs, cube *children)
{
    // In a frame of the parent's own: the parent 16 across at the origin,
    // its children 8 across.
    loopi(8)
    {
        ivec co((i & 1) * 8, ((i >> 1) & 1) * 8, ((i >> 2) & 1) * 8);
        if(!carrypartlight(parent, surfs, ivec(0, 0, 0), 16, children[i], co, 8)) brightencube(children[i]);
    }
}
