// The bones of a skeletal draw: each interpolated bone's transform for the
// draw's animation states, bent by the pitch rules, as dual quaternions or
// 3x4 matrices, cached by pose within and across frames; tags placed by
// the bones; a ragdoll started from the pose and later driving the bones.
#include "skelmodel.h"
#include "ragdoll.h"
#include "shader.h"

// Poses a skeleton for a draw and keeps the result for later draws of the same pose.
// checkskelcache builds a key from the animation states, pitch, part mask and ragdoll, and returns
// a matching entry or refills one, by posebones for animation or ragdollbones for a ragdoll. Both
// write one transform per numbered bone into the entry, from which setasmbones uploads them,
// calctags places linked parts and placeragdoll takes a ragdoll's starting positions. Slots,
// antipode pairs and pitch lists have to be prepared before the first pose.
VARP(gpuskel, 0, 1, 1);
VARP(matskel, 0, 1, 1);

bool skelmodel::skeleton::gpuskelchoice() const
{
    if(renderpath != R_GLSLANG || !numframes || !gpuskel) return false;
    // The bones have to fit into at most 256 vectors less the 10 in front of them. A dual
    // quaternion fills two vectors and a matrix three, so the limits are at most 246 / 2 = 123 and
    // 246 / 3 = 82 bones.
    int budget = (min(maxvsuniforms - reservevpparams, 256) - 10) / bonevectors(matskel != 0);
    return budget >= numgpubones;
}

void skelmodel::skelcacheentry::release()
{
    DELETEA(bdata);
    DELETEA(mdata);
    if(ubuf) glDeleteBuffers_(1, &ubuf);
    ubuf = 0;
    loopk(MAXANIMPARTS) as[k].cur.fr1 = -1;
}

void skelmodel::skeleton::cleanup(bool full)
{
    loopv(skelcache) skelcache[i].release();
    skelcache.shrink(0);
    // setasmbones can skip an upload when it meets the address it sent last. A new array could
    // land on a freed one's address, so these are forgotten.
    lastsdata = lastbdata = nullptr;
    if(full) loopv(users) users[i]->cleanup();
}

namespace
{
    // Adds k times d, turned to the hemisphere of what is there already.
    void addpose(dualquat &acc, const dualquat &d, float k)
    {
        // q and -q are the same rotation, yet their sum cancels out. Flipping the weight when the
        // dot product is negative keeps the blend on the short way round.
        if(acc.real.dot(d.real) < 0) k = -k;
        acc.accumulate(d, k);
    }

    // The frame rows of one animation state: current pair, previous pair.
    struct framerows
    {
        const dualquat *rows[4];
    };

    const dualquat *framerow(const skelmodel::skeleton &s, int frame)
    {
        if(frame < 0 || frame >= s.numframes) frame = 0;
        return &s.framebones[size_t(frame) * s.numbones];
    }

    framerows rowsof(const skelmodel::skeleton &s, const animmodel::animstate &as)
    {
        framerows f;
        f.rows[0] = framerow(s, as.cur.fr1);
        f.rows[1] = framerow(s, as.cur.fr2);
        f.rows[2] = as.interp < 1 ? framerow(s, as.prev.fr1) : nullptr;
        f.rows[3] = as.interp < 1 ? framerow(s, as.prev.fr2) : nullptr;
        return f;
    }

    // The blend of one bone in one animation state, not normalised.
    dualquat blendpose(int bone, const animmodel::animstate &s, const framerows &f)
    {
        dualquat d = f.rows[0][bone];
        // The four weights add up to 1: with interp 0.75, cur.t 0.5 and prev.t 0.25 the current
        // frames get 0.375 each and the previous ones 0.1875 and 0.0625. The previous rows are
        // null unless interp < 1, so the test below has to match the one in rowsof.
        d.mul(s.interp * (1 - s.cur.t));
        addpose(d, f.rows[1][bone], s.interp * s.cur.t);
        if(s.interp < 1)
        {
            addpose(d, f.rows[2][bone], (1 - s.interp) * (1 - s.prev.t));
            addpose(d, f.rows[3][bone], (1 - s.interp) * s.prev.t);
        }
        return d;
    }

    dualquat normalised(dualquat d)
    {
        float len = d.real.magnitude();
        if(len > 0) d.mul(1 / len);
        return d;
    }

    quat conj(const quat &q) { return quat(q).invert(); }

    quat qmul(const quat &a, const quat &b)
    {
        quat r;
        r.mul(a, b);
        return r;
    }
}

// A bone with its own scale follows the pitch directly, with limits that count only if one of them
// isn't zero: pitch 30, scale 0.5 and offset 5 give 20, cut to 15 by limits of -10 and 15. Other
// bones take their correction's angle, so calcpitchcorrects has to run first.
float skelmodel::skeleton::bonepitch(int bone, float pitch, const animstate &s) const
{
    const boneinfo &b = bones[bone];
    float a;
    if(b.pitchscale)
    {
        a = pitch * b.pitchscale + b.pitchoffset;
        if(b.pitchmin || b.pitchmax) a = clamp(a, b.pitchmin, b.pitchmax);
    }
    else if(b.correctindex >= 0 && pitchcorrects.inrange(b.correctindex)) a = pitchcorrects[b.correctindex].pitchangle;
    else return 0;
    // The flag fades with the transition instead of switching. Going into such an animation at
    // interp 0.25 leaves 0.75 of the angle, coming out of one leaves 0.25, and with the flag on
    // both sides nothing is left.
    if(s.cur.anim & ANIM_NOPITCH) a *= s.interp < 1 && s.prev.anim & ANIM_NOPITCH ? 0 : 1 - s.interp;
    else if(s.interp < 1 && s.prev.anim & ANIM_NOPITCH) a *= s.interp;
    return a;
}

// First measures each target's deviation, the signed angle about the axis from its reference pose
// to its animated one, then splits the pitch less that deviation among the corrections naming the
// target. The dependencies' poses have to be this draw's already.
void skelmodel::skeleton::calcpitchcorrects(float pitch, const vec &axis, const vec &forward)
{
    loopv(pitchtargets)
    {
        pitchtarget &t = pitchtargets[i];
        if(!pitchdeps.inrange(t.deps)) { t.deviated = 0; continue; }
        vec c = t.pose.real.rotate(forward), k = pitchdeps[t.deps].pose.real.rotate(forward);
        c.sub(vec(axis).mul(c.dot(axis)));
        k.sub(vec(axis).mul(k.dot(axis)));
        c.normalize();
        k.normalize();
        vec cross = vec().cross(c, k);
        float x = clamp(c.dot(k), -1.0f, 1.0f), n = min(cross.magnitude(), 1.0f);
        if(cross.dot(axis) < 0) n = -n;
        t.deviated = atan2f(n, x) / RAD;
    }
    loopv(pitchcorrects) pitchcorrects[i].pitchangle = pitchcorrects[i].pitchtotal = 0;
    loopvj(pitchtargets)
    {
        pitchtarget &t = pitchtargets[j];
        float a = pitch - t.deviated;
        // What earlier targets have turned on this chain is taken off, so that shared corrections
        // aren't counted twice.
        for(int c = t.corrects; pitchcorrects.inrange(c); c = pitchcorrects[c].parent) a -= pitchcorrects[c].pitchangle;
        if(t.pitchmin || t.pitchmax) a = clamp(a, t.pitchmin, t.pitchmax);
        loopv(pitchcorrects)
        {
            pitchcorrect &c = pitchcorrects[i];
            if(c.target != j) continue;
            // The parent's total is read as it stands, so a parent has to be listed before its
            // child. With 30 degrees to spread, a parent of scale 0.5 takes 15; a child of scale 1
            // wants 30 but gets the 15 still available.
            float total = pitchcorrects.inrange(c.parent) ? pitchcorrects[c.parent].pitchtotal : 0,
                  avail = a - total, used = a * c.pitchscale;
            if(c.pitchmin || c.pitchmax)
                used = used < 0 ? max(used, min(c.pitchmin, 0.0f)) : min(used, max(c.pitchmax, 0.0f));
            // If the parents have already turned too far, avail has the opposite sign and this
            // bone takes 0 rather than turning back.
            used = used < 0 ? max(used, min(avail, 0.0f)) : max(0.0f, min(avail, used));
            c.pitchangle = used;
            c.pitchtotal = total + used;
        }
    }
}

// The pitch dependencies' poses in the blended pose.
static void calcpitchdeps(skelmodel::skeleton &s, const animmodel::animstate *as, const framerows *rows,
                          const uchar *partmask, int numanimparts)
{
    loopv(s.pitchdeps)
    {
        skelmodel::pitchdep &p = s.pitchdeps[i];
        int part = partmask ? clamp(int(partmask[p.bone]), 0, numanimparts - 1) : 0;
        dualquat d = normalised(blendpose(p.bone, as[part], rows[part]));
        // The list is sorted by bone, so with parents numbered below their children the parent's
        // pose is already this draw's.
        if(s.pitchdeps.inrange(p.parent)) p.pose.mul(s.pitchdeps[p.parent].pose, d);
        else p.pose = d;
    }
}

// What both representations begin with: the entry marked fresh for the
// bound shader's uniforms, each animated part's frame rows, and the poses
// of the pitch dependencies and corrections.
static void beginposes(skelmodel::skeleton &s, const animmodel::animstate *as, float pitch, const vec &axis, const vec &forward,
                       int numanimparts, const uchar *partmask, skelmodel::skelcacheentry &sc, framerows *rows)
{
    sc.version = Shader::uniformlocversion();
    sc.dirty = true;
    loopi(numanimparts) rows[i] = rowsof(s, as[i]);
    calcpitchdeps(s, as, rows, partmask, numanimparts);
    s.calcpitchcorrects(pitch, axis, forward);
}

// A bone's blended pose in either representation (the matrix from the
// blend as it is, the dual quaternion normalised).
static void takepose(dualquat &e, const dualquat &blend) { e = normalised(blend); }
static void takepose(matrix3x4 &e, const dualquat &blend) { e = matrix3x4(blend); }

// Both representations' bones, into the entry's data of T (made on first
// use): each animated bone's pose composed onto its parent's, then bent by
// the pitch its bone takes (bend(e, bone, degrees)).
template<class T, class Bend>
static void posebones(skelmodel::skeleton &s, const animmodel::animstate *as, float pitch, const vec &axis, const vec &forward,
                      int numanimparts, const uchar *partmask, skelmodel::skelcacheentry &sc, T *&data, Bend bend)
{
    // The array stays with the entry when it is refilled. Its size rests on numinterpbones, which
    // is why optimize() drops the cache before renumbering.
    if(!data) data = new T[max(s.numinterpbones, 1)];
    if(animmodel::lastsdata == data) animmodel::lastsdata = nullptr;
    framerows rows[MAXANIMPARTS];
    beginposes(s, as, pitch, axis, forward, numanimparts, partmask, sc, rows);
    loopi(s.numbones)
    {
        const skelmodel::boneinfo &b = s.bones[i];
        if(b.interpindex < 0) continue;
        int part = partmask ? clamp(int(partmask[i]), 0, numanimparts - 1) : 0;
        T d;
        takepose(d, blendpose(i, as[part], rows[part]));
        T &e = data[b.interpindex];
        // The parent's slot has to be filled already, so parents must come before children in bone
        // order. It includes the parent's bend by now, and a turned bone takes its whole subtree
        // along.
        if(b.interpparent < 0) e = d;
        else e.mul(data[b.interpparent], d);
        // The first part's state decides about pitch, whichever part moves the bone.
        float a = s.bonepitch(i, pitch, as[0]);
        if(a) bend(e, b, a);
    }
}

void skelmodel::skeleton::interpbones(const animstate *as, float pitch, const vec &axis, const vec &forward, int numanimparts,
                                      const uchar *partmask, skelcacheentry &sc)
{
    posebones(*this, as, pitch, axis, forward, numanimparts, partmask, sc, sc.bdata, [&](dualquat &e, const boneinfo &b, float a) {
        float h = a * RAD / 2;
        quat r(axis.x * sinf(h), axis.y * sinf(h), axis.z * sinf(h), cosf(h));
        // In a unit dual quaternion the dual half is half the translation times the rotation, so T
        // is half the base translation. R and the old dual are used up before e is overwritten.
        quat T = qmul(b.base.dual, conj(b.base.real)), R = e.real, rR = qmul(r, R);
        quat inner = e.dual;
        inner.add(qmul(R, T));
        quat dual = qmul(conj(r), inner);
        dual.sub(qmul(rR, T));
        e.real = rR;
        e.dual = dual;
    });
    fixantipodes(sc.bdata);
}

void skelmodel::skeleton::fixantipodes(dualquat *bdata) const
{
    loopv(antipodes)
    {
        const antipode &a = antipodes[i];
        if(a.parent < 0 || a.child < 0 || a.parent >= numinterpbones || a.child >= numinterpbones) continue;
        // calcantipodes lists a bone's own pair before the pairs it leads, so one pass carries a
        // flip down the chain. Negating both halves keeps the transform but lets the weighted sum
        // over a vertex's bones add up instead of cancelling.
        if(bdata[a.child].real.dot(bdata[a.parent].real) < 0)
        {
            bdata[a.child].real.neg();
            bdata[a.child].dual.neg();
        }
    }
}

void skelmodel::skeleton::interpmatbones(const animstate *as, float pitch, const vec &axis, const vec &forward, int numanimparts,
                                         const uchar *partmask, skelcacheentry &sc)
{
    posebones(*this, as, pitch, axis, forward, numanimparts, partmask, sc, sc.mdata, [&](matrix3x4 &e, const boneinfo &b, float a) {
        matrix3x3 rot(a * RAD, axis), m0(vec(e.a), vec(e.b), vec(e.c)), bent;
        bent.mul(rot, m0);
        // Turns about the bone's base position, not the origin. Before the bend p lands on
        // translation + mp; after it on rp + (translation + mp - rp), the same point, so the joint
        // stays put.
        vec p = b.base.gettranslation(), mp = m0.transform(p), rp = rot.transform(mp);
        vec t = e.gettranslation().add(mp).sub(rp);
        e = matrix3x4(bent, t);
    });
}

matrix3x4 skelmodel::skeleton::bonematrix(const skelcacheentry &sc, int bone) const
{
    int i = bone >= 0 && bone < numbones ? bones[bone].interpindex : -1;
    if(i < 0 || i >= numinterpbones) return matrix3x4().identity();
    if(sc.mdata) return sc.mdata[i];
    if(sc.bdata) return matrix3x4(sc.bdata[i]);
    return matrix3x4().identity();
}

skelmodel::skelcacheentry &skelmodel::skeleton::checkskelcache(part *p, const animstate *as, float pitch, const vec &axis,
                                                               const vec &forward, ragdolldata *rdata)
{
    if(skelcache.empty())
    {
        // Both choices are fixed while the cache holds entries; after cleanup empties it they are
        // read again.
        usegpuskel = gpuskelchoice();
        usematskel = matskel != 0;
    }
    part *owner = as->owner ? as->owner : p;
    int numanimparts = clamp(owner->numanimparts, 1, int(MAXANIMPARTS));
    uchar *partmask = ((skelpart *)owner)->partmask;
    animcacheentry key;
    loopi(numanimparts) key.as[i] = as[i];
    key.pitch = pitch;
    key.partmask = partmask;
    key.ragdoll = rdata;
    key.millis = lastmillis;
    skelcacheentry *sc = nullptr;
    loopv(skelcache)
    {
        skelcacheentry &c = skelcache[i];
        // The match is tried before the age, so a pose from an earlier frame that still fits is
        // kept and renewed. The first entry not used this frame ends the search and is refilled;
        // those of this frame may still serve other draws.
        if(c.matches(key, numanimparts))
        {
            c.millis = lastmillis;
            return c;
        }
        if(c.millis < lastmillis)
        {
            sc = &c;
            break;
        }
    }
    // With each entry in use this frame the cache grows, which can move it, so a returned
    // reference isn't to be held across another call.
    if(!sc) sc = &skelcache.add();
    (animcacheentry &)*sc = key;
    if(rdata)
    {
        if(matskel) genmatragdollbones(*rdata, *sc, p);
        else genragdollbones(*rdata, *sc, p);
    }
    else if(matskel) interpmatbones(as, pitch, axis, forward, numanimparts, partmask, *sc);
    else interpbones(as, pitch, axis, forward, numanimparts, partmask, *sc);
    sc->millis = lastmillis;
    return *sc;
}

void skelmodel::skeleton::calctags(part *p, skelcacheentry *sc)
{
    loopv(p->links)
    {
        linkedpart &l = p->links[i];
        if(!tags.inrange(l.tag)) continue;
        const tag &t = tags[l.tag];
        if(t.bone < 0 || t.bone >= numbones) continue;
        matrix3x4 m;
        // Cached transforms carry bind positions to posed ones, so the tag is placed in the bind
        // pose first and then moved by its bone. Without an entry it stays in the bind pose.
        m.mul(matrix3x4(bones[t.bone].base), t.matrix);
        if(sc)
        {
            matrix3x4 bm = bonematrix(*sc, t.bone);
            m.mul(bm, matrix3x4(m));
        }
        // Translate (0, 0, 2), a tag at (1, 0, 10) and scale 0.5 give (0.5, 0, 6). The matrix's
        // rows become columns below.
        vec trans = vec(p->translate).add(m.gettranslation()).mul(p->model->scale);
        l.matrix = glmatrixf(vec4(m.a.x, m.b.x, m.c.x, 0), vec4(m.a.y, m.b.y, m.c.y, 0), vec4(m.a.z, m.b.z, m.c.z, 0),
                             vec4(trans, 1));
    }
}

// ---------------------------------------------------------------------------
// Ragdolls and bones

// The transform of joint j's bone in a cache entry, as a dual quaternion.
static dualquat jointpose(const skelmodel::skeleton &s, const skelmodel::skelcacheentry &sc, int j)
{
    int i = s.bones[s.ragdoll->joints[j].bone].interpindex;
    if(sc.bdata) return sc.bdata[i];
    return dualquat(sc.mdata[i]);
}

// The positions every ragdoll start shares: the joints place the vertices
// (a vertex of several joints takes their mean), the draw's transform
// carries them into the world.
static void placeragdoll(skelmodel::skeleton &s, ragdolldata &d, skelmodel::skelcacheentry &sc, animmodel::part *p, bool matrices)
{
    ragdollskel &r = *s.ragdoll;
    loopv(r.joints)
    {
        const ragdollskel::joint &j = r.joints[i];
        matrix3x4 m = matrices ? sc.mdata[s.bones[j.bone].interpindex] : matrix3x4(jointpose(s, sc, i));
        loopk(3) if(j.vert[k] >= 0)
        {
            const ragdollskel::vert &v = r.verts[j.vert[k]];
            // Positions are added up in place, so they have to start at zero.
            d.verts[j.vert[k]].pos.add(m.transform(v.pos).mul(v.weight));
        }
    }
    // Needs model-space positions, so it comes before the vertices move into the world. Each bone
    // is stored in its triangle's frame, offset from the vertices' weighted centre; ragdollbones
    // undoes this with the transposed frame.
    if(r.animjoints && d.animjoints) loopv(r.joints)
    {
        const ragdollskel::joint &j = r.joints[i];
        matrix3x3 f;
        d.calctri(j.tri, f);
        vec c(0, 0, 0);
        loopk(3) if(j.vert[k] >= 0) c.add(d.verts[j.vert[k]].pos);
        c.mul(j.weight);
        matrix3x4 m = matrices ? sc.mdata[s.bones[j.bone].interpindex] : matrix3x4(jointpose(s, sc, i));
        matrix3x3 rot(vec(m.a), vec(m.b), vec(m.c)), frot;
        frot.mul(f, rot);
        d.animjoints[i] = matrix3x4(frot, f.transform(m.gettranslation().sub(c)));
    }
    const glmatrixf &top = animmodel::matrixstack[animmodel::matrixpos];
    loopv(r.verts)
    {
        vec v = vec(p->translate).add(d.verts[i].pos).mul(p->model->scale);
        d.verts[i].pos = vec(top.transform(v));
    }
    loopv(r.reljoints)
    {
        const ragdollskel::reljoint &rj = r.reljoints[i];
        dualquat parent = jointpose(s, sc, rj.parent), bone;
        int bi = s.bones[rj.bone].interpindex;
        bone = matrices ? dualquat(sc.mdata[bi]) : sc.bdata[bi];
        // Inverse joint times bone is stored, so that ragdollbones gets the bone back as joint
        // times rel.
        parent.invert();
        dualquat rel;
        rel.mul(parent, bone);
        d.reljoints[i] = matrix3x4(rel);
    }
}

void skelmodel::skeleton::initragdoll(ragdolldata &d, skelcacheentry &sc, part *p) { placeragdoll(*this, d, sc, p, false); }
void skelmodel::skeleton::initmatragdoll(ragdolldata &d, skelcacheentry &sc, part *p) { placeragdoll(*this, d, sc, p, true); }

// The transform of each joint's bone from its triangle's frame, and of each
// bone held relative to a joint.
static void ragdollbones(skelmodel::skeleton &s, ragdolldata &d, skelmodel::skelcacheentry &sc, animmodel::part *p, bool matrices)
{
    ragdollskel &r = *s.ragdoll;
    sc.version = Shader::uniformlocversion();
    sc.dirty = true;
    int n = max(s.numinterpbones, 1);
    if(matrices)
    {
        if(!sc.mdata) sc.mdata = new matrix3x4[n];
        if(animmodel::lastsdata == sc.mdata) animmodel::lastsdata = nullptr;
        // A numbered bone with no joint at or above it is not written below and keeps this
        // identity, its bind pose.
        loopi(n) sc.mdata[i].identity();
    }
    else
    {
        if(!sc.bdata) sc.bdata = new dualquat[n];
        if(animmodel::lastsdata == sc.bdata) animmodel::lastsdata = nullptr;
        loopi(n) sc.bdata[i] = dualquat(quat(0, 0, 0, 1));
    }
    loopv(r.joints)
    {
        const ragdollskel::joint &j = r.joints[i];
        const matrix3x3 &t = d.tris[j.tri];
        const matrix3x4 &o = d.animjoints ? d.animjoints[i] : j.orient;
        matrix3x3 orot(vec(o.a), vec(o.b), vec(o.c)), rot;
        rot.transposemul(t, orot);
        vec c(0, 0, 0);
        loopk(3) if(j.vert[k] >= 0) c.add(d.verts[j.vert[k]].pos);
        // Undoes scale, then offset, before adding the joint's own offset: a summed z of 120 with
        // weight 1/3 is 40, at scale 2 it is 20, and a translate of 5 leaves 15.
        vec trans = c.mul(j.weight).div(d.scale).sub(p->translate).add(t.transposedtransform(o.gettranslation()));
        matrix3x4 m(rot, trans);
        int bi = s.bones[j.bone].interpindex;
        if(matrices) sc.mdata[bi] = m;
        else sc.bdata[bi] = dualquat(m);
    }
    loopv(r.reljoints)
    {
        const ragdollskel::reljoint &rj = r.reljoints[i];
        // Reads the joint's slot, so the loop above has to be finished; rj.parent counts joints,
        // not bones.
        int bi = s.bones[rj.bone].interpindex, pi = s.bones[r.joints[rj.parent].bone].interpindex;
        if(matrices) sc.mdata[bi].mul(sc.mdata[pi], d.reljoints[i]);
        else sc.bdata[bi].mul(sc.bdata[pi], dualquat(d.reljoints[i]));
    }
    if(!matrices) s.fixantipodes(sc.bdata);
}

void skelmodel::skeleton::genragdollbones(ragdolldata &d, skelcacheentry &sc, part *p) { ragdollbones(*this, d, sc, p, false); }
void skelmodel::skeleton::genmatragdollbones(ragdolldata &d, skelcacheentry &sc, part *p) { ragdollbones(*this, d, sc, p, true); }

void skelmodel::skeleton::setasmbones(skelcacheentry &sc, int count)
{
    void *data = sc.mdata ? (void *)sc.mdata : (void *)sc.bdata;
    // A reference, so that the assignment at the end updates the record itself. The bones (count
    // 0) and the entries behind them are tracked apart, as they fill different parameters.
    void *&last = count ? lastbdata : lastsdata;
    if(!sc.dirty && last == data) return;
    sc.dirty = false;
    int offset = count ? numgpubones : 0, n = count ? count : numgpubones;
    if(count && !numgpubones) offset = n = 0;
    int k = bonevectors(usematskel);
    const float *vals = sc.mdata ? (const float *)&sc.mdata[offset] : (const float *)&sc.bdata[offset];
    // Vectors run on from parameter 10: bone 3 takes 16 and 17 as a dual quaternion, or 19 to 21
    // as a matrix.
    if(hasVP) loopi(n * k) glProgramEnvParameter4fv_(GL_VERTEX_PROGRAM_ARB, 10 + offset * k + i, &vals[4 * i]);
    last = data;
}
