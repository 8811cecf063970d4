// Skeletal mesh groups: the weight combinations of their vertices, the
// sharing of skeletons by name, bounds, collision triangles and tag
// transforms, and the animation-part masks of skeletal parts.
#include "skelmodel.h"
#include "modelnormals.h"
#include "ragdoll.h"


// ---------------------------------------------------------------------------
// Weight combinations

int skelmodel::blendcombo::addweight(int sorted, float weight, int bone)
{
    // Keeps the four heaviest weights in falling order and returns how many are held. The negated
    // test also turns away NaN, and the upper bound infinity; either would spoil the sum in
    // finalize.
    if(!(weight > 1e-3f) || weight > 1e30f) return sorted;
    loopk(sorted) if(weight > weights[k])
    {
        // Shifts the lighter weights down, and when full lets the last fall out: 0.4 put into 0.5
        // 0.3 0.2 0.1 gives 0.5 0.4 0.3 0.2.
        for(int l = min(sorted - 1, 2); l >= k; l--)
        {
            weights[l + 1] = weights[l];
            bones[l + 1] = bones[l];
        }
        weights[k] = weight;
        bones[k] = uchar(bone);
        return sorted < 4 ? sorted + 1 : sorted;
    }
    if(sorted >= 4) return sorted;
    weights[sorted] = weight;
    bones[sorted] = uchar(bone);
    return sorted + 1;
}

void skelmodel::blendcombo::finalize(int sorted)
{
    // Unused places are cleared because blendhash reads all four, and leftovers would keep equal
    // combinations apart. The others are scaled to a sum of 1: 0.6 and 0.3 become 2/3 and 1/3.
    for(int k = sorted; k < 4; k++)
    {
        weights[k] = 0;
        bones[k] = 0;
    }
    if(sorted <= 0) return;
    float total = 0;
    loopk(sorted) total += weights[k];
    loopk(sorted) weights[k] /= total;
}

bool skelmodel::animcacheentry::matches(const animcacheentry &c, int numanimparts) const
{
    loopi(numanimparts) if(as[i] != c.as[i]) return false;
    if(pitch != c.pitch || partmask != c.partmask || ragdoll != c.ragdoll) return false;
    // A ragdoll's pose holds only if made no earlier than its last move: an entry from 1000 fails
    // against a move at 1010, however late the key.
    return !ragdoll || min(millis, c.millis) >= ragdoll->lastmove;
}

// ---------------------------------------------------------------------------
// Meshes

skelmodel::skelmesh::~skelmesh()
{
    DELETEA(verts);
    DELETEA(bumpverts);
    DELETEA(tris);
}

int skelmodel::skelmesh::addblendcombo(blendcombo &c, int sorted)
{
    c.finalize(sorted);
    maxweights = max(maxweights, c.size());
    return skelgroup()->addblendcombo(c);
}

void skelmodel::skelmesh::smoothnorms(float limit, bool areaweight)
{
    modelnormals::smoothnorms(verts, numverts, tris, numtris, limit, areaweight);
}

void skelmodel::skelmesh::buildnorms(bool areaweight)
{
    modelnormals::buildnorms(verts, numverts, tris, numtris, areaweight);
}

void skelmodel::skelmesh::calctangents(bool areaweight)
{
    if(bumpverts || !numverts) return;
    bumpverts = new bumpvert[numverts];
    modelnormals::calctangents(bumpverts, verts, verts, numverts, tris, numtris, areaweight);
}

void skelmodel::skelmesh::calcbb(int frame, vec &bbmin, vec &bbmax, const matrix3x4 &m)
{
    loopi(numverts)
    {
        vec v = m.transform(verts[i].pos);
        bbmin.min(v);
        bbmax.max(v);
    }
}

void skelmodel::skelmesh::gentris(int frame, Texture *tex, vector<BIH::tri> *out, const matrix3x4 &m)
{
    loopi(numtris)
    {
        // Triangles of a noclip mesh go to the second of the caller's two lists.
        BIH::tri &t = out[noclip ? 1 : 0].add();
        t.tex = tex;
        vec *corners[3] = { &t.a, &t.b, &t.c };
        loopk(3)
        {
            const vert &v = verts[tris[i].vert[k]];
            *corners[k] = m.transform(v.pos);
            t.tc[2 * k] = v.u;
            t.tc[2 * k + 1] = v.v;
        }
    }
}

// ---------------------------------------------------------------------------
// Groups

skelmodel::skelmeshgroup::~skelmeshgroup()
{
    releasebuffers();
    if(skel)
    {
        // A shared skeleton outlives its groups and stays in the table for the next one of its
        // name; a private one belongs to this group alone.
        if(skel->shared) skel->users.removeobj(this);
        else delete skel;
    }
}

void skelmodel::skelmeshgroup::shareskeleton(const char *name)
{
    if(!name)
    {
        skel = new skeleton;
        skel->users.add(this);
        return;
    }
    hashtable<const char *, skeleton *> &table = skeletons();
    skeleton **found = table.access(name);
    if(found) skel = *found;
    else
    {
        skel = new skeleton;
        skel->name = newstring(name);
        // The key is the skeleton's own copy of the name, so it lasts as long as the skeleton
        // does.
        table[skel->name] = skel;
    }
    skel->users.add(this);
    skel->shared++;
}

static uint blendhash(const skelmodel::blendcombo &c)
{
    uint h = 0;
    loopk(4)
    {
        uint w;
        memcpy(&w, &c.weights[k], sizeof(w));
        h = h * 31 + w;
        h = h * 31 + c.bones[k];
    }
    // The slot is taken from the low bits, so the high half is folded into them.
    return h ^ (h >> 16);
}

int skelmodel::skelmeshgroup::addblendcombo(const blendcombo &c)
{
    // Open addressing in a table kept at most half full, so a probe ends at an empty slot. Sizes
    // are powers of two for the mask: with 32 combinations held, 64 < 66 starts a rebuild, and 128
    // < 132 raises the new size to 256.
    if(blendslots.length() < 2 * (blendcombos.length() + 1))
    {
        int size = max(64, blendslots.length() * 2);
        while(size < 4 * (blendcombos.length() + 1)) size *= 2;
        blendslots.shrink(0);
        loopi(size) blendslots.add(-1);
        loopv(blendcombos)
        {
            uint slot = blendhash(blendcombos[i]) & (size - 1);
            while(blendslots[slot] >= 0) slot = (slot + 1) & (size - 1);
            blendslots[slot] = i;
        }
    }
    uint mask = blendslots.length() - 1, slot = blendhash(c) & mask;
    for(; blendslots[slot] >= 0; slot = (slot + 1) & mask)
    {
        blendcombo &o = blendcombos[blendslots[slot]];
        if(o == c)
        {
            o.uses++;
            return blendslots[slot];
        }
    }
    numblends[c.size() - 1]++;
    blendcombo &n = blendcombos.add(c);
    n.uses = 1;
    n.interpindex = blendcombos.length() - 1;
    blendslots[slot] = n.interpindex;
    return n.interpindex;
}

// More weights first: the first place where one has a weight and the
// other none decides.
static int morefirst(const skelmodel::blendcombo *x, const skelmodel::blendcombo *y)
{
    loopk(4)
    {
        if(x->weights[k] && !y->weights[k]) return -1;
        if(!x->weights[k] && y->weights[k]) return 1;
    }
    return 0;
}

void skelmodel::skelmeshgroup::sortblendcombos()
{
    blendcombos.sort(morefirst);
    vector<int> remap;
    loopv(blendcombos) remap.add(0);
    // interpindex still holds the place from before the sort: if combination 1 moves to the front,
    // remap[1] is 0 and vertices using 1 are changed to 0.
    loopv(blendcombos) if(remap.inrange(blendcombos[i].interpindex)) remap[blendcombos[i].interpindex] = i;
    loopv(meshes)
    {
        skelmesh *m = (skelmesh *)meshes[i];
        loopj(m->numverts) if(remap.inrange(m->verts[j].blend)) m->verts[j].blend = remap[m->verts[j].blend];
    }
    // The slots name places from before the sort; once emptied, they are rebuilt by the next
    // addblendcombo.
    blendslots.shrink(0);
}

void skelmodel::skelmeshgroup::concattagtransform(part *p, int frame, int i, const matrix3x4 &m, matrix3x4 &n)
{
    // A tag that is missing or has no usable bone adds nothing, and the caller's transform passes
    // through.
    if(!skel->tags.inrange(i) || skel->tags[i].bone < 0 || skel->tags[i].bone >= skel->numbones) { n = m; return; }
    const tag &t = skel->tags[i];
    matrix3x4 tm;
    tm.mul(matrix3x4(skel->bones[t.bone].base), t.matrix);
    tm.translate(p->translate, p->model->scale);
    n.mul(m, tm);
}

bool skelmodel::skelmeshgroup::checkvertexcount(const char *filename) const
{
    int total = 0;
    loopv(meshes) total += ((skelmesh *)meshes[i])->numverts;
    // Exactly 65536 pass, as many as a 16-bit index can tell apart.
    if(total <= 0x10000) return true;
    conoutf(CON_ERROR, "%s: more than 65536 vertices are refused", filename);
    return false;
}

// ---------------------------------------------------------------------------
// Animation-part masks

namespace
{
    // Finished masks, owned by this list and shared by the parts. Equal masks get one address,
    // which is why animcacheentry::matches can compare them by pointer.
    skelmodel::animpartmask *partmasks = nullptr;
}

skelmodel::skelpart::~skelpart()
{
    if(buildingpartmask)
    {
        delete[] buildingpartmask->bones;
        delete buildingpartmask;
    }
}

void skelmodel::skelpart::initanimparts()
{
    if(buildingpartmask)
    {
        delete[] buildingpartmask->bones;
        delete buildingpartmask;
    }
    buildingpartmask = new animpartmask;
    buildingpartmask->next = nullptr;
    buildingpartmask->numbones = skelgroup() ? skelgroup()->skel->numbones : 0;
    buildingpartmask->bones = new uchar[max(buildingpartmask->numbones, 1)];
    // Zero puts each bone in part 0 until a later mask claims it.
    memset(buildingpartmask->bones, 0, max(buildingpartmask->numbones, 1));
}

bool skelmodel::skelpart::addanimpart(ushort *bonemask)
{
    // Refuses a part outside the span from initanimparts to endanimparts, past the limit, or
    // without a mesh group. A null mask claims no bones but still uses up a part number.
    if(!buildingpartmask || numanimparts >= MAXANIMPARTS || !skelgroup()) return false;
    skelgroup()->skel->applybonemask(bonemask, buildingpartmask->bones, numanimparts);
    numanimparts++;
    return true;
}

void skelmodel::skelpart::endanimparts()
{
    if(!buildingpartmask) return;
    // Ownership passes to the shared list, so the pointer is dropped and the destructor doesn't
    // free the mask.
    partmask = sharepartmask(buildingpartmask);
    buildingpartmask = nullptr;
}

uchar *skelmodel::skelpart::sharepartmask(animpartmask *o)
{
    for(animpartmask *p = partmasks; p; p = p->next)
    {
        // When an equal mask is listed already, o is freed, so the caller may go on only with the
        // returned pointer.
        if(p->numbones != o->numbones || memcmp(p->bones, o->bones, max(o->numbones, 1))) continue;
        delete[] o->bones;
        delete o;
        return p->bones;
    }
    o->next = partmasks;
    partmasks = o;
    return o->bones;
}

void skelmodel::skelpart::clearpartmasks()
{
    // Parts keep plain pointers into these masks, so none may be posed with its old partmask
    // afterwards.
    while(partmasks)
    {
        animpartmask *next = partmasks->next;
        delete[] partmasks->bones;
        delete partmasks;
        partmasks = next;
    }
}
