// Construction and ray traversal of the bounding interval hierarchy, and the
// ray test of one map-model entity through it.
#include "bih.h"
#include "cube.h"
#include "lighting.h"
#include "logicentity.h"
#include "physics.h"
#include "texture.h"

namespace
{
    // Sorts a model's triangles into a tree of nodes with two split planes and finds out whether a
    // ray hits one of them. The constructor copies the triangles, builds the tree from their
    // corners and only then turns two corners into edges, the form that triintersect needs.
    // mmintersect is the way in for an entity: it rejects cheaply, moves the ray into the model's
    // space, clips it to the box and hands it to traverse. A model too large for the node format
    // has no tree and is met by its collision box.
    void triextent(const BIH::tri &t, int axis, float &amin, float &amax)
    {
        amin = min(t.a[axis], min(t.b[axis], t.c[axis]));
        amax = max(t.a[axis], max(t.b[axis], t.c[axis]));
    }

    void growbox(vec &bmin, vec &bmax, const BIH::tri &t)
    {
        bmin.min(t.a).min(t.b).min(t.c);
        bmax.max(t.a).max(t.b).max(t.c);
    }

    bool withinrange(const vec &v)
    {
        // The negated test also rejects a coordinate that is not a number.
        loopi(3) if(!(v[i] >= BIH::MINCOORD && v[i] <= BIH::MAXCOORD)) return false;
        return true;
    }

    // The texel of a hit is opaque, or its texture has no mask to ask.
    bool opaquetexel(BIH::tri &t, float u, float v)
    {
        Texture *tex = t.tex;
        if(!tex->alphamask)
        {
            // Above 1, a missing mask is not loaded and the texel counts as opaque.
            if(lightmapping > 1) return true;
#ifdef CLIENT
            loadalphamask(tex);
#endif
            if(!tex->alphamask) return true;
        }
        if(tex->xs <= 0 || tex->ys <= 0) return true;
        // tc holds three pairs, for corners a, b and c; u weighs b and v weighs c.
        float s = t.tc[0] + (t.tc[2] - t.tc[0]) * u + (t.tc[4] - t.tc[0]) * v,
              r = t.tc[1] + (t.tc[3] - t.tc[1]) * u + (t.tc[5] - t.tc[1]) * v;
        // The first clamp bounds the float, since converting one outside the range of int is
        // undefined; the second brings the index into the row. At width 64, s 1.25 gives 80, then
        // 64, then 63, so coordinates past the edge take the edge texel.
        int col = clamp(int(clamp(tex->xs * s, -1.0f, float(tex->xs))), 0, tex->xs - 1),
            row = clamp(int(clamp(tex->ys * r, -1.0f, float(tex->ys))), 0, tex->ys - 1);
        // One bit per texel, with rows padded to whole bytes: a width of 20 takes 3 bytes, and
        // column 10 is bit 2 of the second byte.
        return (tex->alphamask[row * ((tex->xs + 7) / 8) + col / 8] & (1 << (col % 8))) != 0;
    }
}

// Takes an array of two lists, with t[1] holding the triangles that only shadow rays can hit. With
// both empty there are no nodes, and mmintersect reports a miss.
BIH::BIH(vector<tri> *t)
    : maxdepth(0), numnodes(0), nodes(nullptr), numtris(0), tris(nullptr), noclip(nullptr),
      bbmin(1e16f, 1e16f, 1e16f), bbmax(-1e16f, -1e16f, -1e16f), radius(0), oversized(false)
{
    numtris = t[0].length() + t[1].length();
    if(!numtris) return;
    tris = new tri[numtris];
    // The second list follows the first in one array, so comparing a triangle's address with this
    // pointer tells which list it came from.
    noclip = &tris[t[0].length()];
    if(t[0].length()) memcpy(tris, t[0].getbuf(), t[0].length() * sizeof(tri));
    if(t[1].length()) memcpy(noclip, t[1].getbuf(), t[1].length() * sizeof(tri));
    loopi(numtris) growbox(bbmin, bbmax, tris[i]);
    vec corner;
    loopi(3) corner[i] = max(fabsf(bbmin[i]), fabsf(bbmax[i]));
    // This is a squared distance from the model's origin, not from the centre of the box: a box
    // from (-1, -2, 0) to (3, 1, 2) gives 9 + 4 + 4 = 17.
    radius = corner.squaredlen();
    // Indices of 14 bits and splits of 16 cannot describe such a model; it
    // keeps its box rather than a tree that points at the wrong triangles.
    if(numtris > MAXTRIS || !withinrange(bbmin) || !withinrange(bbmax))
    {
        oversized = true;
        logger::log(logger::WARNING, "BIH: %d triangles within (%f, %f, %f)-(%f, %f, %f) do not fit the hierarchy; using the box\n",
                    numtris, bbmin.x, bbmin.y, bbmin.z, bbmax.x, bbmax.y, bbmax.z);
    }
    else
    {
        // The build reorders these indices and leaves the triangles in place; moving them would
        // break the noclip boundary.
        ushort *indices = new ushort[numtris];
        loopi(numtris) indices[i] = ushort(i);
        vector<BIHNode> buildnodes;
        build(buildnodes, indices, numtris, bbmin, bbmax);
        delete[] indices;
        numnodes = buildnodes.length();
        nodes = new BIHNode[numnodes];
        memcpy(nodes, buildnodes.getbuf(), numnodes * sizeof(BIHNode));
    }
    loopi(numtris)
    {
        tri &tr = tris[i];
        // From here on b and c are edges from a. This must follow the build and the box, which
        // read them as corners.
        tr.b.sub(tr.a);
        tr.c.sub(tr.a);
    }
}

BIH::~BIH()
{
    delete[] nodes;
    delete[] tris;
}

// Adds one node for the given indices and recurses into sides that hold more than one triangle.
// The indices are partitioned in place: the left side ends at left, the right side begins at
// right.
void BIH::build(vector<BIHNode> &buildnodes, ushort *indices, int numindices, const vec &vmin, const vec &vmax, int depth)
{
    maxdepth = max(maxdepth, depth);
    int axis = 2;
    // Starts with the longest side of the box: sizes 4, 10 and 6 choose y.
    loopk(2) if(vmax[k] - vmin[k] > vmax[axis] - vmin[axis]) axis = k;
    vec leftmin, leftmax, rightmin, rightmax;
    float splitleft = 0, splitright = 0;
    int left = 0, right = numindices;
    loopk(3)
    {
        leftmin = rightmin = vec(1e16f, 1e16f, 1e16f);
        leftmax = rightmax = vec(-1e16f, -1e16f, -1e16f);
        float split = 0.5f * (vmax[axis] + vmin[axis]);
        splitleft = -32768;
        splitright = 32767;
        left = 0;
        right = numindices;
        while(left < right)
        {
            tri &t = tris[indices[left]];
            float amin, amax;
            triextent(t, axis, amin, amax);
            // A triangle goes to the side it reaches further into. With the split at 10, one from
            // 4 to 12 goes left and pushes splitleft to at least 12, so the two sides may overlap.
            if(max(split - amin, 0.0f) > max(amax - split, 0.0f))
            {
                ++left;
                splitleft = max(splitleft, amax);
                growbox(leftmin, leftmax, t);
            }
            else
            {
                --right;
                // Brings an unexamined index to left, which is why left does not advance here.
                swap(indices[left], indices[right]);
                splitright = min(splitright, amin);
                growbox(rightmin, rightmax, t);
            }
        }
        if(left > 0 && right < numindices) break;
        axis = (axis + 1) % 3;
    }
    // No axis separated the triangles, as when they all share one centre. Halving the index list
    // makes both sides smaller, so the recursion still ends; axis has gone round to the longest
    // side again.
    if(!left || right == numindices)
    {
        leftmin = rightmin = vec(1e16f, 1e16f, 1e16f);
        leftmax = rightmax = vec(-1e16f, -1e16f, -1e16f);
        left = right = numindices / 2;
        // A lone triangle cannot be halved: both children are that triangle.
        if(numindices == 1)
        {
            left = 1;
            right = 0;
        }
        splitleft = -32768;
        splitright = 32767;
        loopi(numindices)
        {
            tri &t = tris[indices[i]];
            float amin, amax;
            triextent(t, axis, amin, amax);
            if(i >= right)
            {
                splitright = min(splitright, amin);
                growbox(rightmin, rightmax, t);
            }
            if(i < left)
            {
                splitleft = max(splitleft, amax);
                growbox(leftmin, leftmax, t);
            }
        }
    }
    // The node is addressed by index because the recursion adds to the vector, which may move its
    // storage.
    int node = buildnodes.length();
    buildnodes.add();
    // Rounds each plane outwards so that no triangle is cut off by the 16-bit value: 12.3 becomes
    // 13 on the left, 7.8 becomes 7 on the right.
    buildnodes[node].split[0] = short(ceilf(splitleft));
    buildnodes[node].split[1] = short(floorf(splitright));
    // The low 14 bits hold a triangle or node index. The top two bits of child[0] hold the axis;
    // in child[1], bit 15 marks the right child as a triangle and bit 14 the left. Axis 1 with
    // triangle 5 is stored as 16389.
    if(left == 1) buildnodes[node].child[0] = ushort((axis << 14) | indices[0]);
    else
    {
        buildnodes[node].child[0] = ushort((axis << 14) | (node + 1));
        build(buildnodes, indices, left, leftmin, leftmax, depth + 1);
    }
    if(numindices - right == 1) buildnodes[node].child[1] = ushort((1 << 15) | (left == 1 ? 1 << 14 : 0) | indices[right]);
    else
    {
        // The right subtree starts after the whole left one, so its position is known only once
        // that has been built.
        buildnodes[node].child[1] = ushort((left == 1 ? 1 << 14 : 0) | buildnodes.length());
        build(buildnodes, &indices[right], numindices - right, rightmin, rightmax, depth + 1);
    }
}

// Solves for the barycentric weights u and v and the distance f along the ray, leaving as soon as
// one is out of range. dist is written only on a hit.
bool BIH::triintersect(tri &t, const vec &o, const vec &ray, float maxdist, float &dist, int mode, tri *noclip)
{
    vec p = vec().cross(ray, t.c);
    float det = t.b.dot(p);
    // The ray runs parallel to the triangle, or the triangle has no area.
    if(det == 0) return false;
    vec s = vec(o).sub(t.a);
    float u = s.dot(p) / det;
    if(u < 0 || u > 1) return false;
    vec q = vec().cross(s, t.b);
    float v = ray.dot(q) / det;
    if(v < 0 || u + v > 1) return false;
    float f = t.c.dot(q) / det;
    if(f < 0 || f > maxdist) return false;
    if(!(mode & RAY_SHADOW) && &t >= noclip) return false;
    // Comes last because it may have to load a mask and read a texel.
    if(t.tex && (mode & RAY_ALPHAPOLY) == RAY_ALPHAPOLY && !opaquetexel(t, u, v)) return false;
    dist = f;
    return true;
}

// Walks the tree near side first and returns at the first hit it finds. tmin and tmax bound the
// part of the ray that lies in the current node.
bool BIH::traverse(const vec &o, const vec &ray, const vec &invray, float maxdist, float &dist, int mode,
                   BIHNode *curnode, float tmin, float tmax)
{
    struct traversestate
    {
        BIHNode *node;
        float tmin, tmax;
    };
    enum { MAXSTACK = 128 };
    traversestate stack[MAXSTACK];
    int stacksize = 0;
    int order[3] = { ray.x > 0 ? 0 : 1, ray.y > 0 ? 0 : 1, ray.z > 0 ? 0 : 1 };
    auto hittri = [&](const BIHNode *n, int which) { return triintersect(tris[n->childindex(which)], o, ray, maxdist, dist, mode, noclip); };
    for(;;)
    {
        int axis = curnode->axis(), nearidx = order[axis], faridx = nearidx ^ 1;
        // The ray leaves the near side at nearsplit and enters the far side at farsplit. From 0
        // along an axis with planes 13 and 7 and an interval of 0 to 20, the near side covers 0 to
        // 13 and the far side 7 to 20.
        float nearsplit = (curnode->split[nearidx] - o[axis]) * invray[axis],
              farsplit = (curnode->split[faridx] - o[axis]) * invray[axis];
        bool descended = false;
        if(nearsplit > tmin && !curnode->istriangle(nearidx))
        {
            BIHNode *nearnode = &nodes[curnode->childindex(nearidx)];
            if(farsplit < tmax)
            {
                if(curnode->istriangle(faridx))
                {
                    // A triangle is tested at once, so the stack holds nothing but nodes.
                    if(hittri(curnode, faridx)) return true;
                }
                else
                {
                    BIHNode *farnode = &nodes[curnode->childindex(faridx)];
                    if(stacksize < MAXSTACK)
                    {
                        traversestate &save = stack[stacksize++];
                        save.node = farnode;
                        save.tmin = max(tmin, farsplit);
                        save.tmax = tmax;
                    }
                    else
                    {
                        // With the stack full, the near side is searched by a call with a stack of
                        // its own, and the loop goes on with the far side.
                        if(traverse(o, ray, invray, maxdist, dist, mode, nearnode, tmin, min(tmax, nearsplit))) return true;
                        curnode = farnode;
                        tmin = max(tmin, farsplit);
                        continue;
                    }
                }
            }
            curnode = nearnode;
            tmax = min(tmax, nearsplit);
            continue;
        }
        if(nearsplit > tmin && hittri(curnode, nearidx)) return true;
        if(farsplit < tmax)
        {
            if(!curnode->istriangle(faridx))
            {
                curnode = &nodes[curnode->childindex(faridx)];
                tmin = max(tmin, farsplit);
                descended = true;
            }
            else if(hittri(curnode, faridx)) return true;
        }
        if(descended) continue;
        if(!stacksize) return false;
        traversestate &restore = stack[--stacksize];
        curnode = restore.node;
        tmin = restore.tmin;
        tmax = restore.tmax;
    }
}

namespace
{
    // The slab interval of a ray against a box; false when it misses. A flat
    // box (a model in one plane) is met at a single distance.
    bool slabinterval(const vec &o, const vec &invray, const vec &bmin, const vec &bmax, float &tmin, float &tmax)
    {
        tmin = -1e16f;
        tmax = 1e16f;
        loopi(3)
        {
            // For a direction of zero the caller passes -1e16: an origin between the planes then
            // gets huge limits of opposite sign, and one outside gets two of the same sign.
            float t1 = (bmin[i] - o[i]) * invray[i], t2 = (bmax[i] - o[i]) * invray[i];
            if(t1 > t2) swap(t1, t2);
            tmin = max(tmin, t1);
            tmax = min(tmax, t2);
        }
        return tmin <= tmax;
    }

    // A model that does not fit its hierarchy is met by its collision box.
    bool boxintersect(model *m, CLogicEntity *entity, const vec &mo, const vec &invray, float maxdist, float &dist)
    {
        vec center, radius;
        m->collisionbox(0, center, radius, entity);
        float tmin, tmax;
        if(!slabinterval(mo, invray, vec(center).sub(radius), vec(center).add(radius), tmin, tmax)) return false;
        // An origin inside the box counts as a hit at distance 0.
        float t = tmin >= 0 ? tmin : 0;
        if(tmax < 0 || t > maxdist) return false;
        dist = t;
        return true;
    }
}

bool mmintersect(const extentity &e, const vec &o, const vec &ray, float maxdist, int mode, float &dist)
{
    CLogicEntity *entity = LogicSystem::getLogicEntity(e);
    model *m = entity ? entity->getModel() : nullptr;
    if(!m) return false;
    if(mode & RAY_SHADOW)
    {
        if(!m->shadow || e.flags & F_NOSHADOW) return false;
    }
    else if((mode & RAY_ENTS) != RAY_ENTS && (!m->collide || e.flags & F_NOCOLLIDE)) return false;
    if(!m->bih && !m->setBIH()) return false;
    BIH &bih = *m->bih;
    vec mo = vec(o).sub(e.o), mray(ray);
    // A quick test against the sphere around the origin, which yaw does not affect; it assumes a
    // ray of unit length. With a squared radius of 25 and a ray along x, an origin at (-10, 0, 0)
    // gives 100 - 75 and passes, while (-10, 6, 0) gives 100 - 111 and misses.
    float v = mo.dot(mray), inside = bih.radius - mo.squaredlen();
    if((inside < 0 && v > 0) || v * v + inside < 0) return false;
    int yaw = e.attr1;
    if(yaw)
    {
        // -90 becomes 270 and 450 becomes 90; -360 becomes 360, so the table index can reach 367.
        if(yaw < 0) yaw = yaw % 360 + 360;
        else if(yaw >= 360) yaw %= 360;
        const vec2 &rot = mmrots[yaw + 7];
        // Turns the ray by the opposite angle instead of turning the model, so one tree serves any
        // yaw.
        mo.rotate_around_z(rot.x, -rot.y);
        mray.rotate_around_z(rot.x, -rot.y);
    }
    // Zero stands for no limit.
    if(maxdist == 0) maxdist = 1e16f;
    // The traversal takes a zero component as a negative one (its near child
    // is the upper one); the inverse must agree in sign, or a ray along an
    // axis would never enter the lower child it runs through.
    vec invray;
    loopi(3) invray[i] = mray[i] ? 1 / mray[i] : -1e16f;
    // Must come before the check for nodes, as an oversized model has none.
    if(bih.oversized) return boxintersect(m, entity, mo, invray, maxdist, dist);
    if(!bih.numnodes) return false;
    float tmin, tmax;
    if(!slabinterval(mo, invray, bih.bbmin, bih.bbmax, tmin, tmax) || tmin >= maxdist) return false;
    tmax = min(tmax, maxdist);
    return bih.traverse(mo, mray, invray, maxdist, dist, mode, bih.nodes, tmin, tmax);
}
