// Drawing vertex-animated groups: the index list and the vertex buffers
// (one merged buffer for a static group; for an animated one up to sixteen
// interpolated buffers shared by the draws in the same pose), the vertex
// streams and the tags' matrices for linked parts.
#include "vertmodel.h"
#include "modelnormals.h"
#include "renderer.h"
#include "shader.h"
#include "texture.h"

namespace
{
    // A buffer vertex from a mesh vertex of frame 0.
    void assignvert(vertmodel::vvertff &vv, const vertmodel::vert &v, const vertmodel::tcvert &tc, const vertmodel::bumpvert *)
    {
        vv.pos = v.pos;
        vv.u = tc.u;
        vv.v = tc.v;
    }

    void assignvert(vertmodel::vvert &vv, const vertmodel::vert &v, const vertmodel::tcvert &tc, const vertmodel::bumpvert *)
    {
        // Each layout begins with the fields of the smaller one, so the fuller versions pass the
        // front part on and add their own field.
        assignvert((vertmodel::vvertff &)vv, v, tc, nullptr);
        vv.norm = v.norm;
    }

    void assignvert(vertmodel::vvertbump &vv, const vertmodel::vert &v, const vertmodel::tcvert &tc, const vertmodel::bumpvert *b)
    {
        assignvert((vertmodel::vvert &)vv, v, tc, nullptr);
        modelbuffers::settangent(vv, b);
    }

    // t = 0 gives a and t = 1 gives b; both are copied first because the vector operations change
    // their object.
    vec lerp3(const vec &a, const vec &b, float t) { return vec(a).add(vec(b).sub(a).mul(t)); }
}

template<class T> int vertmodel::vertmesh::genvbo(vector<ushort> &idxs, int offset, vector<T> &vverts, modelbuffers::mergetable &table)
{
    return modelbuffers::mergecorners(*this, idxs, offset, vverts, table, [&](T &vv, int i)
    {
        assignvert(vv, verts[i], tcverts[i], bumpverts ? &bumpverts[i] : nullptr);
    });
}

// For animated groups: the vertices stay unmerged, since interpverts writes all numverts of them
// in order from voffset.
int vertmodel::vertmesh::genvbo(vector<ushort> &idxs, int offset) { return modelbuffers::ownelements(*this, idxs, offset); }

void vertmodel::vertmesh::filltc(uchar *vdata, size_t stride)
{
    loopi(numverts)
    {
        // The texture coordinates follow the three floats of the position, 12 bytes in, whichever
        // layout is used.
        float *tc = (float *)&vdata[(voffset + i) * stride + 12];
        tc[0] = tcverts[i].u;
        tc[1] = tcverts[i].v;
    }
}

// Writes one pose of the mesh to vdata, which must already point at its first vertex. Texture
// coordinates are left as filltc set them. norms and tangents must agree with the layout behind
// g->vertsize.
void vertmodel::vertmesh::interpverts(const animstate &as, bool norms, bool tangents, void *vdata, skin &s)
{
    vertmeshgroup *g = (vertmeshgroup *)group;
    int frames = max(g->numframes, 1), stride = g->vertsize;
    // Turns a frame number into the offset of its first vertex, held within the frames there are:
    // of 10 frames, number 12 uses 9.
    auto frame = [&](int f) { return clamp(f, 0, frames - 1) * numverts; };
    const vert *a = &verts[frame(as.cur.fr1)], *b = &verts[frame(as.cur.fr2)];
    // Set only while an older animation is being blended out; pa then serves as the test for it
    // below.
    const vert *pa = as.interp < 1 ? &verts[frame(as.prev.fr1)] : nullptr, *pb = as.interp < 1 ? &verts[frame(as.prev.fr2)] : nullptr;
    const bumpvert *ta = bumpverts ? &bumpverts[frame(as.cur.fr1)] : nullptr, *tb = bumpverts ? &bumpverts[frame(as.cur.fr2)] : nullptr;
    const bumpvert *pta = bumpverts && pa ? &bumpverts[frame(as.prev.fr1)] : nullptr, *ptb = bumpverts && pa ? &bumpverts[frame(as.prev.fr2)] : nullptr;
    uchar *out = (uchar *)vdata;
    loopi(numverts)
    {
        // Uses the largest layout for every vertex, so a field the real layout lacks must not be
        // written: it would land in the next vertex.
        vvertbump &v = *(vvertbump *)out;
        v.pos = lerp3(a[i].pos, b[i].pos, as.cur.t);
        // interp is the share of the current animation: from 2 in the old one to 10 in the new
        // one, 0.25 gives 4.
        if(pa) v.pos = lerp3(lerp3(pa[i].pos, pb[i].pos, as.prev.t), v.pos, as.interp);
        if(norms || tangents)
        {
            v.norm = lerp3(a[i].norm, b[i].norm, as.cur.t);
            if(pa) v.norm = lerp3(lerp3(pa[i].norm, pb[i].norm, as.prev.t), v.norm, as.interp);
        }
        if(tangents && ta)
        {
            v.tangent = lerp3(ta[i].tangent, tb[i].tangent, as.cur.t);
            if(pta) v.tangent = lerp3(lerp3(pta[i].tangent, ptb[i].tangent, as.prev.t), v.tangent, as.interp);
            // Taken unchanged from the first of the two frames, not interpolated.
            v.bitangent = ta[i].bitangent;
        }
        out += stride;
    }
}

void vertmodel::vertmesh::render(const animstate *as, skin &s, vbocacheentry &vc)
{
    vertmeshgroup *g = (vertmeshgroup *)group;
    s.bind(this, as);
    bool scrolled = false;
    // With a buffer object bound, stream addresses are offsets, so the base is null.
    if(!(as->cur.anim & ANIM_NOSKIN)) scrolled = bindskinstreams(s, hasVBO ? nullptr : vc.vdata, g->vertsize, 32);
    drawtriangles(g->edata, eoffset, elen, minvert, maxvert, scrolled);
}

void vertmodel::vertmeshgroup::releasebuffers()
{
    loopi(MAXVBOCACHE)
    {
        vbocacheentry &c = vbocache[i];
        if(c.vbuf) glDeleteBuffers_(1, &c.vbuf);
        c.vbuf = 0;
        DELETEA(c.vdata);
        // Makes the saved pose match no real one. Otherwise a rebuilt entry asked for the same
        // pose would pass for filled, and render would skip the interpolation.
        c.as.cur.fr1 = -1;
    }
    if(ebuf) glDeleteBuffers_(1, &ebuf);
    ebuf = 0;
    DELETEA(edata);
    DELETEA(vdata);
}

void vertmodel::vertmeshgroup::cleanup() { releasebuffers(); }

// The static group's merged vertices in the layout T.
template<class T> static int mergedverts(vertmodel::vertmeshgroup &g, vector<ushort> &idxs, vector<T> &vverts)
{
    int total = 0;
    loopv(g.meshes) total += ((vertmodel::vertmesh *)g.meshes[i])->numverts;
    // Sized for the case in which no two vertices merge.
    modelbuffers::mergetable table(total);
    int len = 0;
    // The table is shared by all meshes, and each starts where the vertices so far end.
    loopv(g.meshes) len += ((vertmodel::vertmesh *)g.meshes[i])->genvbo(idxs, len, vverts, table);
    return len;
}

template<class T> static void uploadmerged(vertmodel::vertmeshgroup &g, vertmodel::vbocacheentry &vc, vector<ushort> &idxs)
{
    vector<T> vverts;
    g.vlen = mergedverts(g, idxs, vverts);
    storebufferverts(vverts, vc.vdata);
}

void vertmodel::vertmeshgroup::genvbo(bool norms, bool tangents, vbocacheentry &vc)
{
    // True when the group's index list and layout already exist and only this entry's storage had
    // to be added. The callback puts the texture coordinates into a new block.
    if(buffersmade(ebuf, edata, vertsize, vlen, vc, [&](uchar *data) { loopv(meshes) ((vertmesh *)meshes[i])->filltc(data, vertsize); }))
        return;
    vnorms = norms;
    vtangents = tangents;
    // Tangents take the fullest layout, which holds the normal too.
    vertsize = tangents ? sizeof(vvertbump) : (norms ? sizeof(vvert) : sizeof(vvertff));
    vlen = 0;
    vector<ushort> idxs;
    if(numframes > 1)
    {
        // Each mesh is given the current length as its offset, so meshes lie one after another.
        loopv(meshes) vlen += ((vertmesh *)meshes[i])->genvbo(idxs, vlen);
        DELETEA(vdata);
        // Buffer objects are filled from the group's one block; without them every entry keeps its
        // own vertices, since it is drawn from directly.
        uchar *&data = hasVBO ? vdata : vc.vdata;
        newvertexblock(data, vertsize, vlen);
        // Once is enough, because the coordinates don't change from pose to pose.
        loopv(meshes) ((vertmesh *)meshes[i])->filltc(data, vertsize);
    }
    else
    {
        // Stays bound while the merged vertices are stored.
        if(hasVBO) glBindBuffer_(GL_ARRAY_BUFFER_ARB, vc.vbuf);
        if(tangents) uploadmerged<vvertbump>(*this, vc, idxs);
        else if(norms) uploadmerged<vvert>(*this, vc, idxs);
        else uploadmerged<vvertff>(*this, vc, idxs);
        if(hasVBO) glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
    }
    storebufferelements(idxs, ebuf, edata);
}

void vertmodel::vertmeshgroup::bindvbo(const animstate *as, vbocacheentry &vc)
{
    uchar *base = hasVBO ? nullptr : vc.vdata;
    void *source = hasVBO ? (void *)size_t(vc.vbuf) : (void *)vc.vdata;
    bindstreams(ebuf, vc.vbuf, base, source, vertsize, (as->cur.anim & ANIM_NOSKIN) != 0, vnorms || vtangents);
    // These meshes have no bone weights, so a stream left on by a skeletal model has to go.
    if(enablebones) disablebones();
}

// Blends the tag's transform between frames as interpverts does the vertices, so a linked part
// follows the surface. An unknown tag leaves matrix as it was.
void vertmodel::vertmeshgroup::calctagmatrix(part *p, int i, const animstate &as, glmatrixf &matrix)
{
    if(i < 0 || i >= numtags || !tags) return;
    int frames = max(numframes, 1);
    auto tagat = [&](int f) -> const matrix3x4 & { return tags[clamp(f, 0, frames - 1) * numtags + i].transform; };
    matrix3x4 m;
    m.lerp(tagat(as.cur.fr1), tagat(as.cur.fr2), as.cur.t);
    if(as.interp < 1)
    {
        matrix3x4 prev;
        prev.lerp(tagat(as.prev.fr1), tagat(as.prev.fr2), as.prev.t);
        m.lerp(prev, m, as.interp);
    }
    // The offset is added before scaling: tag at 10, translate 2 and scale 0.5 give 6.
    vec trans = m.gettranslation().add(p->translate).mul(p->model->scale);
    // m keeps its rotation by rows and the result takes columns, so the parts are transposed here.
    matrix = glmatrixf(vec4(m.a.x, m.b.x, m.c.x, 0), vec4(m.a.y, m.b.y, m.c.y, 0), vec4(m.a.z, m.b.z, m.c.z, 0), vec4(trans, 1));
}

// Chooses the entry for a pose: first one that already holds it, then one that is empty or wasn't
// drawn at the current time. An animated entry returned for another pose is refilled by render.
vertmodel::vbocacheentry &vertmodel::vertmeshgroup::findvbo(const animstate &as)
{
    // A static group has one pose, so one entry serves all its draws.
    if(numframes <= 1) return vbocache[0];
    loopi(MAXVBOCACHE)
    {
        vbocacheentry &c = vbocache[i];
        bool hasdata = hasVBO ? c.vbuf != 0 : c.vdata != nullptr;
        // The data test matters: an entry without storage can't be drawn, whatever pose it has
        // saved.
        if(hasdata && c.as == as) return c;
    }
    loopi(MAXVBOCACHE - 1)
    {
        vbocacheentry &c = vbocache[i];
        bool hasdata = hasVBO ? c.vbuf != 0 : c.vdata != nullptr;
        if(!hasdata || c.millis < lastmillis) return c;
    }
    // Reached when the first fifteen were all drawn at this time. With 20 new poses at once, the
    // last five take turns here, each overwriting the one before.
    return vbocache[MAXVBOCACHE - 1];
}

void vertmodel::vertmeshgroup::render(const animstate *as, float pitch, const vec &axis, const vec &forward, dynent *d, part *p)
{
    if(!(as->cur.anim & ANIM_NORENDER))
    {
        bool norms = false, tangents = false;
        loopv(p->skins)
        {
            if(p->skins[i].normals()) norms = true;
            if(p->skins[i].tangents()) tangents = true;
        }
        // Every entry shares one layout, so a change in what the skins need throws all buffers
        // away. The streams are turned off too, as they may still refer to them.
        if(norms != vnorms || tangents != vtangents)
        {
            cleanup();
            disablevbo();
        }
        vbocacheentry &vc = findvbo(*as);
        bool hasdata = hasVBO ? vc.vbuf != 0 : vc.vdata != nullptr;
        if(!hasdata) genvbo(norms, tangents, vc);
        // Entities in the same pose reach this with a matching entry and skip both interpolation
        // and upload. Static groups were filled by genvbo.
        if(numframes > 1 && (vc.millis < 0 || vc.as != *as))
        {
            vc.as = *as;
            uchar *data = hasVBO ? vdata : vc.vdata;
            loopv(meshes)
            {
                vertmesh &m = *(vertmesh *)meshes[i];
                m.interpverts(*as, vnorms, vtangents, data + size_t(vertsize) * m.voffset, p->skins[i]);
            }
            if(hasVBO)
            {
                glBindBuffer_(GL_ARRAY_BUFFER_ARB, vc.vbuf);
                glBufferData_(GL_ARRAY_BUFFER_ARB, size_t(vertsize) * vlen, vdata, GL_STREAM_DRAW_ARB);
                glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
                // The binding was just changed behind the record of the last vertex buffer, so the
                // record is dropped.
                lastvbuf = nullptr;
            }
        }
        // Marks the entry as taken for this time, so findvbo leaves it alone while other poses are
        // drawn.
        vc.millis = lastmillis;
        bindvbo(as, vc);
        loopv(meshes) if(p->skins.inrange(i)) ((vertmesh *)meshes[i])->render(as, p->skins[i], vc);
    }
    // Outside the test above, so linked parts get their place even when this group isn't drawn.
    loopv(p->links) calctagmatrix(p, p->links[i].tag, *as, p->links[i].matrix);
}
