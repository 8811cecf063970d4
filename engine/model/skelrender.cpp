// Drawing skeletal groups: the vertex buffers in their layouts (static,
// skinned on the main processor, skinned in the vertex shader), the caches
// of skinned vertex buffers and of pre-blended bones keyed by the pose they
// were made for, the bones handed to the skinning shader, and the start of
// a body's ragdoll from the pose drawn.
#include "skelmodel.h"
#include "modelnormals.h"
#include "ragdoll.h"
#include "rendercull.h"
#include "renderer.h"
#include "shader.h"
#include "texture.h"

namespace
{
    typedef skelmodel::vert vert;
    typedef skelmodel::bumpvert bumpvert;

    // The overloads share one signature so that the genvbo templates can call assignvert for any
    // layout T; this one has no use for the tangent argument.
    void assignvert(skelmodel::vvert &vv, const vert &v, const bumpvert *)
    {
        vv.pos = v.pos;
        vv.u = v.u;
        vv.v = v.v;
    }

    void assignvert(skelmodel::vvertn &vv, const vert &v, const bumpvert *)
    {
        // The cast selects the overload of the base layout; without it this function would call
        // itself without end.
        assignvert((skelmodel::vvert &)vv, v, nullptr);
        vv.norm = v.norm;
    }

    void assignvert(skelmodel::vvertbump &vv, const vert &v, const bumpvert *b)
    {
        assignvert((skelmodel::vvertn &)vv, v, nullptr);
        modelbuffers::settangent(vv, b);
    }

    // Weights and bones stay unset here; the weighted genvbo has blendcombo::serialize write them
    // afterwards.
    void assignvert(skelmodel::vvertw &vv, const vert &v, const bumpvert *)
    {
        assignvert((skelmodel::vvertn &)vv, v, nullptr);
    }

    void assignvert(skelmodel::vvertbumpw &vv, const vert &v, const bumpvert *b)
    {
        assignvert((skelmodel::vvertw &)vv, v, nullptr);
        modelbuffers::settangent(vv, b);
    }

    // These pairs let interpverts be written once for both bone representations.
    vec transformpos(const dualquat &d, const vec &p) { return d.transform(p); }
    vec transformpos(const matrix3x4 &m, const vec &p) { return m.transform(p); }
    vec transformdir(const dualquat &d, const vec &n) { return d.transformnormal(n); }
    vec transformdir(const matrix3x4 &m, const vec &n) { return m.transformnormal(n); }

    // The cache entries' transforms of the representation in use.
    const float *transforms(const skelmodel::skelcacheentry &e, bool matrices)
    {
        return matrices ? (const float *)e.mdata : (const float *)e.bdata;
    }
}

void skelmodel::blendcombo::serialize(vvertw &v) const
{
    // The offsets depend on matskel, so the buffers hold for one representation only; render
    // starts over when the setting changes.
    int stride = bonevectors(matskel != 0);
    // A pre-blended combination acts as a single bone: full weight on the first entry, and all
    // four indices on its slot. Slot 50 with matrices gives offset 150. The slot numbers must
    // therefore be assigned before the vertices are written.
    if(interpindex >= 0)
    {
        v.weights[0] = 255;
        loopk(3) v.weights[k + 1] = 0;
        loopk(4) v.bones[k] = uchar(interpindex * stride);
        return;
    }
    int total = 0;
    loopk(4)
    {
        // Truncation can leave the sum short: 0.5, 0.25, 0.25 become 127, 63, 63, which is 253.
        v.weights[k] = uchar(clamp(int(255 * weights[k]), 0, 255));
        total += v.weights[k];
        v.bones[k] = uchar(interpbones[k] * stride);
    }
    // The difference is spread one step at a time from the largest weight on, so 127, 63, 63
    // becomes 128, 64, 63. Truncation loses less than one per non-zero weight, so weights that sum
    // to one reach 255 before a zero slot is touched. The round limit ends the loop for sums that
    // cannot be brought to 255.
    for(int round = 0; total != 255 && round < 256; round++) loopk(4)
    {
        if(total < 255 && v.weights[k] < 255) { v.weights[k]++; total++; }
        else if(total > 255 && v.weights[k] > 0) { v.weights[k]--; total--; }
        if(total == 255) break;
    }
}

// ---------------------------------------------------------------------------
// Vertex buffers

template<class T> int skelmodel::skelmesh::genvbo(vector<ushort> &idxs, int offset, vector<T> &vverts, modelbuffers::mergetable &table)
{
    return modelbuffers::mergecorners(*this, idxs, offset, vverts, table,
                                      [&](T &vv, int i) { assignvert(vv, verts[i], bumpverts ? &bumpverts[i] : nullptr); });
}

// Vertices are appended unmerged and in the order of verts, since each one carries the weights of
// its own combination.
template<class T> int skelmodel::skelmesh::genvbo(vector<ushort> &idxs, int offset, vector<T> &vverts)
{
    const vector<blendcombo> &combos = skelgroup()->blendcombos;
    loopi(numverts)
    {
        T &vv = vverts.add();
        assignvert(vv, verts[i], bumpverts ? &bumpverts[i] : nullptr);
        if(combos.inrange(verts[i].blend)) combos[verts[i].blend].serialize(vv);
    }
    return modelbuffers::ownelements(*this, idxs, offset);
}

// Elements only, for skinning on the main processor, where fillverts and interpverts write the
// vertices.
int skelmodel::skelmesh::genvbo(vector<ushort> &idxs, int offset) { return modelbuffers::ownelements(*this, idxs, offset); }

// Writes what skinning leaves alone: texture coordinates and bitangents. Tangents get a starting
// value too, because interpverts skips them for a mesh without bumpverts.
void skelmodel::skelmesh::fillverts(uchar *vdata, size_t stride, bool tangents)
{
    loopi(numverts)
    {
        uchar *v = &vdata[(voffset + i) * stride];
        // The texture coordinates follow the three floats of the position in every layout used
        // here.
        float *tc = (float *)(v + 12);
        tc[0] = verts[i].u;
        tc[1] = verts[i].v;
        if(!tangents) continue;
        vvertbump &b = *(vvertbump *)v;
        b.tangent = bumpverts ? bumpverts[i].tangent : vec(0, 0, 0);
        b.bitangent = bumpverts ? bumpverts[i].bitangent : 0;
    }
}

template<class B> void skelmodel::skelmesh::interpverts(const B *bdata1, const B *bdata2, bool norms, bool tangents, void *vdata, skin &s)
{
    skelmeshgroup *g = skelgroup();
    int numinterpbones = g->skel->numinterpbones, stride = g->vertsize;
    uchar *out = (uchar *)vdata;
    loopi(numverts)
    {
        const vert &src = verts[i];
        int t = src.interpindex;
        // Indices below numinterpbones name a bone, the rest a pre-blended combination: with 20
        // bones, 23 reads bdata2[3]. Without bdata2 the index is clamped into the bones.
        const B &b = t < numinterpbones || !bdata2 ? bdata1[clamp(t, 0, max(numinterpbones - 1, 0))] : bdata2[t - numinterpbones];
        // The widest unweighted layout stands in for the shorter ones; norms and tangents must
        // match the stride, or the writes would run into the next vertex.
        vvertbump &v = *(vvertbump *)out;
        v.pos = transformpos(b, src.pos);
        if(norms || tangents) v.norm = transformdir(b, src.norm);
        if(tangents && bumpverts) v.tangent = transformdir(b, bumpverts[i].tangent);
        out += stride;
    }
}

// Owners are reset along with the buffers, so that no later lookup can match an entry whose data
// is gone.
void skelmodel::skelmeshgroup::releasebuffers()
{
    loopi(MAXBLENDCACHE)
    {
        blendcache[i].release();
        blendcache[i].owner = -1;
    }
    loopi(MAXVBOCACHE)
    {
        vbocacheentry &c = vbocache[i];
        if(c.vbuf) glDeleteBuffers_(1, &c.vbuf);
        c.vbuf = 0;
        DELETEA(c.vdata);
        c.owner = -1;
    }
    if(ebuf) glDeleteBuffers_(1, &ebuf);
    ebuf = 0;
    DELETEA(edata);
    DELETEA(vdata);
}

void skelmodel::skelmeshgroup::cleanup()
{
    releasebuffers();
    // The constructor leaves skel null, so a group may be cleaned up before it has a skeleton.
    if(skel) skel->cleanup(false);
}

// Combinations skinned on the main processor from two weights on take a
// pre-blended transform each.
static int numprocessorblends(vector<skelmodel::blendcombo> &combos, int numinterpbones)
{
    int n = 0;
    // Slots are numbered on from the bones: with 20 bones, combinations of 3, 2 and 1 weights get
    // 20, 21 and -1.
    loopv(combos) combos[i].interpindex = combos[i].size() >= 2 ? numinterpbones + n++ : -1;
    return n;
}

// Finds how many weights the shader must blend itself, given the bone slots left over. Larger
// combinations are pre-blended first, each costing a slot. With a budget of 55 and 10, 20 and 30
// combinations of two, three and four weights, the fours leave 25, the threes leave 5, and the
// twos no longer fit, so the result is 2. A negative budget gives 4, which pre-blends nothing.
static int shaderweights(const int *numblends, int budget)
{
    if(budget < numblends[3]) return 4;
    if(budget - numblends[3] < numblends[2]) return 3;
    if(budget - numblends[3] - numblends[2] < numblends[1]) return 2;
    return 1;
}

template<class T> static void uploadverts(skelmodel::skelmeshgroup &g, skelmodel::vbocacheentry &vc, vector<T> &vverts)
{
    if(hasVBO) glBindBuffer_(GL_ARRAY_BUFFER_ARB, vc.vbuf);
    storebufferverts(vverts, vc.vdata);
    // Pointers set while a buffer is bound count as offsets into it, so the binding is not left
    // behind.
    if(hasVBO) glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
}

template<class T> static void weightedverts(skelmodel::skelmeshgroup &g, skelmodel::vbocacheentry &vc, vector<ushort> &idxs)
{
    vector<T> vverts;
    // vlen is both the offset of the next mesh and the running total, so it has to be zero on
    // entry, as genvbo sees to.
    loopv(g.meshes) g.vlen += ((skelmodel::skelmesh *)g.meshes[i])->genvbo(idxs, g.vlen, vverts);
    uploadverts(g, vc, vverts);
}

template<class T> static void sharedverts(skelmodel::skelmeshgroup &g, skelmodel::vbocacheentry &vc, vector<ushort> &idxs)
{
    int total = 0;
    loopv(g.meshes) total += ((skelmodel::skelmesh *)g.meshes[i])->numverts;
    // One table serves all meshes of the group, so their vertices are counted first to size it.
    modelbuffers::mergetable table(total);
    vector<T> vverts;
    loopv(g.meshes) g.vlen += ((skelmodel::skelmesh *)g.meshes[i])->genvbo(idxs, g.vlen, vverts, table);
    uploadverts(g, vc, vverts);
}

void skelmodel::skelmeshgroup::genvbo(bool norms, bool tangents, vbocacheentry &vc)
{
    // A further cache entry reuses the elements and layout chosen by the first call and needs only
    // its constant data filled in. The callback tells from vertsize whether that layout has
    // tangents, not from this call's arguments.
    if(buffersmade(ebuf, edata, vertsize, vlen, vc, [&](uchar *data)
    {
        loopv(meshes) ((skelmesh *)meshes[i])->fillverts(data, vertsize, vertsize >= int(sizeof(vvertbump)));
    })) return;
    // Remembered so that render can tell when the skins need another layout.
    vnorms = norms;
    vtangents = tangents;
    vlen = vblends = 0;
    vector<ushort> idxs;
    if(skel->numframes && !skel->usegpuskel)
    {
        // One weight means that no blending is left to the shader.
        vweights = 1;
        vblends = numprocessorblends(blendcombos, skel->numinterpbones);
        vertsize = tangents ? sizeof(vvertbump) : (norms ? sizeof(vvertn) : sizeof(vvert));
        loopv(meshes)
        {
            skelmesh &m = *(skelmesh *)meshes[i];
            loopj(m.numverts)
            {
                vert &v = m.verts[j];
                // A blend index out of range takes the nearest combination instead of reading past
                // the list.
                const blendcombo &c = blendcombos[clamp(v.blend, 0, max(blendcombos.length() - 1, 0))];
                // A vertex with one weight uses its bone directly; the others use the slot just
                // given to their combination.
                v.interpindex = c.size() >= 2 ? c.interpindex : c.interpbones[0];
            }
            vlen += m.genvbo(idxs, vlen);
        }
        // With buffer objects all cache entries share one scratch block, which skinverts uploads
        // after filling. Without them an entry is drawn straight from its memory and needs a block
        // of its own.
        uchar *&data = hasVBO ? vdata : vc.vdata;
        newvertexblock(data, vertsize, vlen);
        loopv(meshes) ((skelmesh *)meshes[i])->fillverts(data, vertsize, tangents);
    }
    else
    {
        if(skel->numframes)
        {
            // Bone slots left after the skeleton's own bones. When the limit of 256 vectors
            // applies, 246 remain, which is 82 matrices or 123 dual quaternions; 60 bones then
            // leave 22 or 63 for combinations. The limit also suits the byte offsets that
            // serialize writes.
            int budget = (min((renderpath == R_GLSLANG ? maxvsuniforms : 0) - reservevpparams, 256) - 10) /
                         bonevectors(matskel != 0) - skel->numgpubones;
            vweights = shaderweights(numblends, budget);
            // Combinations with more weights than the shader blends get slots behind the bones.
            // This has to come before weightedverts, which serializes the indices.
            loopv(blendcombos)
                blendcombos[i].interpindex = blendcombos[i].size() > vweights ? skel->numgpubones + vblends++ : -1;
            vertsize = tangents ? sizeof(vvertbumpw) : sizeof(vvertw);
            if(tangents) weightedverts<vvertbumpw>(*this, vc, idxs);
            else weightedverts<vvertw>(*this, vc, idxs);
        }
        else
        {
            // Without frames nothing is skinned, so the vertices carry no weights and can be
            // shared between corners.
            vweights = 0;
            loopv(blendcombos) blendcombos[i].interpindex = -1;
            vertsize = tangents ? sizeof(vvertbump) : (norms ? sizeof(vvertn) : sizeof(vvert));
            if(tangents) sharedverts<vvertbump>(*this, vc, idxs);
            else if(norms) sharedverts<vvertn>(*this, vc, idxs);
            else sharedverts<vvert>(*this, vc, idxs);
        }
    }
    storebufferelements(idxs, ebuf, edata);
}

// ---------------------------------------------------------------------------
// Caches

// The owner's entry of a cache when it still matches the pose (else it is
// given up), or an entry free for the pose: one that holds nothing yet
// (empty says which), has no owner or was not used this frame, the last
// one at worst.
template<class E, int N, class F> static E &cacheentry(E (&cache)[N], const skelmodel::skelcacheentry &sc, int owner, F empty)
{
    // Only the animation parts in use are compared; a pose without an owner counts as one part,
    // and the clamp keeps the count within the array.
    int n = sc.as[0].owner ? clamp(sc.as[0].owner->numanimparts, 1, int(MAXANIMPARTS)) : 1;
    loopi(N)
    {
        E &c = cache[i];
        // An owner gets a new entry only after its old one was given up here, so the search can
        // end at the first one found.
        if(c.owner != owner) continue;
        if(c.matches(sc, n)) return c;
        c.owner = -1;
        break;
    }
    // An entry used this frame is passed over while another is free. If the last one has to be
    // taken from its owner, that owner misses on its next lookup and its data is made again.
    loopi(N - 1)
    {
        E &c = cache[i];
        if(empty(c) || c.owner < 0 || c.millis < lastmillis) return c;
    }
    return cache[N - 1];
}

skelmodel::vbocacheentry &skelmodel::skelmeshgroup::checkvbocache(skelcacheentry &sc, int owner)
{
    return cacheentry(vbocache, sc, owner, [](const vbocacheentry &c) { return hasVBO ? !c.vbuf : !c.vdata; });
}

skelmodel::blendcacheentry &skelmodel::skelmeshgroup::checkblendcache(skelcacheentry &sc, int owner)
{
    // No test for emptiness is needed, as a new entry has owner -1 and already counts as free.
    return cacheentry(blendcache, sc, owner, [](const blendcacheentry &) { return false; });
}

// The transforms of a group's blend combinations from the bones' (of T),
// written after the bones the shader takes on its own: each combination's
// first bone weighted, the others added by add, then finished by finish.
template<class T, class A, class F>
static void blendcombinations(skelmodel::skelmeshgroup &g, const T *bones, T *&data, skelmodel::blendcacheentry &bc, A add, F finish)
{
    bool gpu = g.skel->usegpuskel;
    bc.version = Shader::uniformlocversion();
    // In the shader's layout the leading bone slots are not filled here; dirty tells uploadbones
    // to copy them in.
    bc.dirty = true;
    int base = gpu ? g.skel->numgpubones : 0;
    if(!data) data = new T[max(base + g.vblends, 1)];
    // The block is reused for a new pose, so its address no longer vouches for the contents.
    if(animmodel::lastbdata == data) animmodel::lastbdata = nullptr;
    // On the main processor the block holds combinations alone, so with 20 bones index 23 lands in
    // slot 3. For the shader the index is used as it stands, behind the bones.
    int offset = gpu ? 0 : g.skel->numinterpbones;
    loopv(g.blendcombos)
    {
        const skelmodel::blendcombo &c = g.blendcombos[i];
        // Ends at the first combination without a slot, which relies on those with slots standing
        // at the front of the list.
        if(c.interpindex < 0) break;
        T d = bones[c.interpbones[0]];
        d.mul(c.weights[0]);
        // Weights are sorted largest first, so the first zero ends the combination.
        for(int k = 1; k < 4 && c.weights[k]; k++) add(d, bones[c.interpbones[k]], c.weights[k]);
        finish(d);
        data[c.interpindex - offset] = d;
    }
}

void skelmodel::skelmeshgroup::blendbones(const skelcacheentry &sc, blendcacheentry &bc)
{
    // Dual quaternions blend along the shorter way and, unless the shader
    // normalises them itself, come out normalised.
    bool normalize = !skel->usegpuskel || vweights <= 1;
    // A dual quaternion and its negative are the same transform, but adding them would cancel out.
    // The sign is therefore chosen against the sum so far, not against the first bone alone.
    blendcombinations(*this, sc.bdata, bc.bdata, bc,
                      [](dualquat &d, const dualquat &o, float w) { d.accumulate(o, d.real.dot(o.real) < 0 ? -w : w); },
                      [normalize](dualquat &d) { if(normalize) d.normalize(); });
}

void skelmodel::skelmeshgroup::blendmatbones(const skelcacheentry &sc, blendcacheentry &bc)
{
    // Matrices have no such double form, so a plain weighted sum is enough.
    blendcombinations(*this, sc.mdata, bc.mdata, bc, [](matrix3x4 &m, const matrix3x4 &o, float w) { m.accumulate(o, w); },
                      [](matrix3x4 &) {});
}

void skelmodel::skelmeshgroup::skinverts(skelcacheentry &sc, blendcacheentry *bc, vbocacheentry &vc, part *p)
{
    uchar *data = hasVBO ? vdata : vc.vdata;
    loopv(meshes)
    {
        skelmesh &m = *(skelmesh *)meshes[i];
        void *dst = data + size_t(vertsize) * m.voffset;
        if(skel->usematskel) m.interpverts(sc.mdata, bc ? bc->mdata : nullptr, vnorms, vtangents, dst, p->skins[i]);
        else m.interpverts(sc.bdata, bc ? bc->bdata : nullptr, vnorms, vtangents, dst, p->skins[i]);
    }
    if(!hasVBO) return;
    glBindBuffer_(GL_ARRAY_BUFFER_ARB, vc.vbuf);
    // Respecifying the whole store lets the driver hand out fresh memory instead of waiting for
    // draws that still read the old contents.
    glBufferData_(GL_ARRAY_BUFFER_ARB, size_t(vertsize) * vlen, vdata, GL_STREAM_DRAW_ARB);
    glBindBuffer_(GL_ARRAY_BUFFER_ARB, 0);
    // The buffer binding was changed here, so the remembered stream state is dropped and the next
    // bindvbo sets it up again.
    lastvbuf = nullptr;
}

void skelmodel::skelmeshgroup::bindvbo(const animstate *as, vbocacheentry &vc, skelcacheentry *sc, blendcacheentry *bc)
{
    // With a buffer object bound, attribute pointers are offsets from zero.
    uchar *base = hasVBO ? nullptr : vc.vdata;
    void *source = hasVBO ? (void *)size_t(vc.vbuf) : (void *)vc.vdata;
    bindstreams(ebuf, vc.vbuf, base, source, vertsize, (as->cur.anim & ANIM_NOSKIN) != 0, vnorms || vtangents);
    // Weights and bone indices are read only by the skinning shader; any other draw turns their
    // arrays off again.
    if(sc && skel->usegpuskel)
    {
        if(!enablebones)
        {
            glEnableVertexAttribArray_(6);
            glEnableVertexAttribArray_(7);
            enablebones = true;
        }
        if(lastbbuf != lastvbuf)
        {
            // Position, texture coordinates and normal take 32 bytes, then come four weights and
            // four bones. Weights are normalised, so 255 reads as 1; bones are not, as they are
            // indices.
            glVertexAttribPointer_(6, 4, GL_UNSIGNED_BYTE, GL_TRUE, vertsize, base + 32);
            glVertexAttribPointer_(7, 4, GL_UNSIGNED_BYTE, GL_FALSE, vertsize, base + 36);
            lastbbuf = lastvbuf;
        }
    }
    else if(enablebones) disablebones();
}

// The bones into the bound skinning shader's first uniform array, unless it
// holds them already.
void skelmodel::skelmeshgroup::uploadbones(skelcacheentry &sc, blendcacheentry *bc)
{
    Shader *s = Shader::lastshader;
    if(!s) return;
    if(!(s->type & SHADER_GLSLANG))
    {
        skel->setasmbones(sc, 0);
        if(bc) skel->setasmbones(*bc, vblends);
        return;
    }
    if(s->uniformlocs.empty()) return;
    UniformLoc &ul = s->uniformlocs[0];
    if(ul.loc < 0) return;
    bool matrices = skel->usematskel;
    // With pre-blended combinations the blend entry supplies the whole array, bones included, so
    // one upload covers both.
    skelcacheentry &src = bc ? *(skelcacheentry *)bc : sc;
    int count = skel->numgpubones + (bc ? vblends : 0), k = bonevectors(matrices);
    const float *data = transforms(src, matrices);
    // Both must match: the address tells entries apart, the version tells apart successive poses
    // in the same entry.
    if(!data || (src.version == ul.version && ul.data == data)) return;
    // The bones are copied in front of the combinations once per blended pose, and only when an
    // upload needs them.
    if(bc && count > skel->numgpubones && bc->dirty)
    {
        if(matrices) memcpy((void *)bc->mdata, (void *)sc.mdata, skel->numgpubones * sizeof(matrix3x4));
        else memcpy((void *)bc->bdata, (void *)sc.bdata, skel->numgpubones * sizeof(dualquat));
        bc->dirty = false;
    }
    // The count is in four-float vectors: 60 bones and 12 combinations as dual quaternions make
    // 144.
    glUniform4fv_(ul.loc, count * k, data);
    ul.version = src.version;
    ul.data = (void *)data;
}

void skelmodel::skelmeshgroup::drawmeshes(const animstate *as, part *p, skelcacheentry *sc, blendcacheentry *bc)
{
    loopv(meshes)
    {
        if(!p->skins.inrange(i)) continue;
        skelmesh &m = *(skelmesh *)meshes[i];
        skin &s = p->skins[i];
        // Binding the skin comes first because uploadbones writes to whichever shader is then
        // current.
        s.bind(&m, as);
        if(sc && skel->usegpuskel && Shader::lastshader) uploadbones(*sc, bc);
        bool scrolled = false;
        // Tangents start at byte 40 behind weights and bones, or at 32 in the layout without them.
        if(!(as->cur.anim & ANIM_NOSKIN))
            scrolled = bindskinstreams(s, hasVBO ? nullptr : (uchar *)lastvbuf, vertsize, vertsize == int(sizeof(vvertbumpw)) ? 40 : 32);
        drawtriangles(edata, m.eoffset, m.elen, m.minvert, m.maxvert, scrolled);
    }
}

void skelmodel::skelmeshgroup::render(const animstate *as, float pitch, const vec &axis, const vec &forward, dynent *d, part *p)
{
    bool norms = false, tangents = false;
    // All meshes share one vertex layout, so a single skin that needs normals or tangents decides
    // for the whole group.
    loopv(p->skins)
    {
        const skin &s = p->skins[i];
        if(shaderpath())
        {
            norms = true;
            if(s.normalmap && bumpmodels) tangents = true;
        }
        else if((lightmodels && !s.fullbright) || (hasCM && s.envmapmax > 0 && envmapmodels && maxtmus > 2)) norms = true;
    }
    bool rebuilt = false;
    if(skel->numframes)
    {
        // An empty cache or a changed skinning mode invalidates the bones and the vertex layout
        // together.
        bool current = !skel->skelcache.empty() && skel->gpuskelchoice() == skel->usegpuskel && (matskel != 0) == skel->usematskel;
        if(!current)
        {
            skel->cleanup(true);
            disablevbo();
            rebuilt = true;
        }
    }
    // A changed layout needs new buffers, unless the step above has just started over.
    if(!rebuilt && (norms != vnorms || tangents != vtangents))
    {
        cleanup();
        disablevbo();
    }
    if(!skel->numframes)
    {
        if(!(as->cur.anim & ANIM_NORENDER))
        {
            vbocacheentry &vc = vbocache[0];
            if(hasVBO ? !vc.vbuf : !vc.vdata) genvbo(norms, tangents, vc);
            bindvbo(as, vc);
            drawmeshes(as, p, nullptr, nullptr);
        }
        // Tags are worked out even when nothing is drawn.
        skel->calctags(p);
        return;
    }
    // A ragdoll drives the bones only if it was made from this skeleton's description. Under
    // ANIM_RAGDOLL the animated pose is wanted instead, as the start of a new ragdoll below.
    ragdolldata *rdata = !(as->cur.anim & ANIM_RAGDOLL) && d && d->ragdoll && d->ragdoll->skel == skel->ragdoll ? d->ragdoll : nullptr;
    skelcacheentry &sc = skel->checkskelcache(p, as, pitch, axis, forward, rdata);
    if(!(as->cur.anim & ANIM_NORENDER))
    {
        // The position in the skeleton's cache identifies the pose for both of the group's caches.
        int owner = int(&sc - skel->skelcache.getbuf());
        // In the shader case the pose lives in the uniforms, so one vertex buffer serves all
        // poses; otherwise each cached pose needs its own.
        vbocacheentry &vc = skel->usegpuskel ? vbocache[0] : checkvbocache(sc, owner);
        vc.millis = lastmillis;
        // This has to precede the test of vblends, which genvbo sets.
        if(hasVBO ? !vc.vbuf : !vc.vdata) genvbo(norms, tangents, vc);
        blendcacheentry *bc = nullptr;
        if(vblends)
        {
            bc = &checkblendcache(sc, owner);
            bc->millis = lastmillis;
            if(bc->owner != owner)
            {
                // Only the key is copied from the bone entry, through the base type, so the blend
                // entry keeps its own storage and version.
                bc->owner = owner;
                (animcacheentry &)*bc = sc;
                if(skel->usematskel) blendmatbones(sc, *bc);
                else blendbones(sc, *bc);
            }
        }
        // A differing owner means that the entry holds another pose or none. The blends must be
        // ready by now, since skinning reads them.
        if(!skel->usegpuskel && vc.owner != owner)
        {
            vc.owner = owner;
            (animcacheentry &)vc = sc;
            skinverts(sc, bc, vc, p);
        }
        bindvbo(as, vc, &sc, bc);
        drawmeshes(as, p, &sc, bc);
    }
    skel->calctags(p, &sc);
    // Started once per body, from the bones just computed for this draw.
    if(as->cur.anim & ANIM_RAGDOLL && skel->ragdoll && skel->ragdoll->valid && d && !d->ragdoll)
    {
        d->ragdoll = new ragdolldata(skel->ragdoll, p->model->scale);
        if(matskel) skel->initmatragdoll(*d->ragdoll, sc, p);
        else skel->initragdoll(*d->ragdoll, sc, p);
        d->ragdoll->init(d);
    }
}

void skelmodel::skelmesh::setshader(Shader *s)
{
    if(!s || !s->detailshader || !shaderpath()) return;
    skelmeshgroup *g = skelgroup();
    Shader *d = s->detailshader, *use = d;
    // No more weights than the group's shader budget allows or this mesh has.
    int w = min(g->vweights, maxweights), row = -1, col = -1;
    bool gpu = g->skel->usegpuskel && g->skel->numframes;
    if(!glaring)
    {
        // Columns count from one weight: three weights with matrices choose variants[0][2].
        // Without shader skinning row stays -1 and the detail shader itself is used.
        if(gpu) { row = g->skel->usematskel ? 0 : 1; col = w - 1; }
    }
    else if(!gpu) { row = 2; col = 0; }
    else if(g->skel->usematskel) { row = 2; col = w; }
    else { row = 3; col = w - 1; }
    if(row >= 0 && col >= 0 && !d->variants[row].empty())
    {
        // Falls back to variants for fewer weights when one is invalid, and to the detail shader
        // when none is left.
        for(col = min(col, d->variants[row].length() - 1); col >= 0; col--)
        {
            Shader *v = d->variants[row][col];
            if(!(v->type & SHADER_INVALID)) { use = v; break; }
        }
    }
    if(use != Shader::lastshader) use->bindprograms();
    // Parameters are flushed even when the shader stays bound, as they may differ between skins.
    if(Shader::lastshader) Shader::lastshader->flushenvparams();
}
