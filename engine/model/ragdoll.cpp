// Ragdolls: the checks and set-up of a description, and the verlet
// simulation of a body's ragdoll with gravity, friction, world collision
// and the relaxation of its distance and rotation limits.
#include "ragdoll.h"
#include "cube.h"
#include "models.h"
#include "octa.h"
#include "physics.h"

// The point masses carry no stored velocity: it is the gap between pos and oldpos, so changing
// oldpos changes speed. moveragdoll cuts elapsed time into steps, and move applies forces and
// friction, collides the vertices, then has constrain pull them back into shape. Constraints add
// wished positions to newpos and count them in weight; updatepos or applyrotfriction then averages
// and clears both. Before stepping, a skeleton must pass setup, a ragdolldata must be built on it
// with vertex positions filled in, and init must derive the rest from them.
VAR(ragdolltimestepmin, 1, 5, 50);
VAR(ragdolltimestepmax, 1, 10, 50);
FVAR(ragdollrotfric, 0, 0.85f, 1);
FVAR(ragdollrotfricstop, 0, 0.1f, 1);
VAR(ragdollconstrain, 1, 5, 100);
FVAR(ragdollbodyfric, 0, 0.95f, 1);
FVAR(ragdollbodyfricscale, 0, 2, 10);
FVAR(ragdollwaterfric, 0, 0.85f, 1);
FVAR(ragdollgroundfric, 0, 0.8f, 1);
FVAR(ragdollairfric, 0, 0.996f, 1);
VAR(ragdollexpireoffset, 0, 1500, 30000);
VAR(ragdollwaterexpireoffset, 0, 3000, 30000);
FVAR(ragdolleyesmooth, 0, 0.5f, 1);
VAR(ragdolleyesmoothmillis, 1, 250, 10000);

namespace
{
    // A zero vector stays zero instead of turning into NaN.
    vec unit(const vec &v)
    {
        float len = v.magnitude();
        return len > 0 ? vec(v).div(len) : vec(0, 0, 0);
    }

    bool vertok(int v, int numverts) { return v >= 0 && v < numverts; }

    // Rodrigues' rotation of p about the line through c along the unit n.
    vec rotatearound(const vec &p, const vec &c, const vec &n, float angle)
    {
        vec d = vec(p).sub(c);
        float ck = cosf(angle), sk = sinf(angle);
        vec r = vec(d).mul(ck).add(vec().cross(n, d).mul(sk)).add(vec(n).mul(n.dot(d) * (1 - ck)));
        return r.add(c);
    }
}

// ---------------------------------------------------------------------------
// The description

bool ragdollskel::check(int numbones) const
{
    int nv = verts.length(), nt = tris.length();
    // An eye of -1 means none is set, and eyepos then falls back to the centre of the bounding
    // sphere.
    if(nv < 3 || nt < 1 || eye < -1 || eye >= nv) return false;
    loopv(tris) loopk(3) if(!vertok(tris[i].vert[k], nv)) return false;
    loopv(joints)
    {
        const joint &j = joints[i];
        if(j.bone < 0 || j.bone >= numbones || j.tri < 0 || j.tri >= nt) return false;
        // Here -1 marks an unused slot, which setupjoints skips; triangles and limits have no such
        // marker.
        loopk(3) if(j.vert[k] < -1 || j.vert[k] >= nv) return false;
    }
    loopv(distlimits) loopk(2) if(!vertok(distlimits[i].vert[k], nv)) return false;
    loopv(rotlimits) loopk(2) if(rotlimits[i].tri[k] < 0 || rotlimits[i].tri[k] >= nt) return false;
    return true;
}

void ragdollskel::setup(int numbones)
{
    loaded = true;
    valid = check(numbones);
    if(!valid)
    {
        conoutf(CON_ERROR, "a ragdoll description naming vertices, triangles or bones it lacks (or with fewer than three vertices or no triangle) is disabled");
        return;
    }
    // Both calls index the lists without range tests, so they may run only after check has passed.
    setupjoints();
    setuprotfrictions();
}

void ragdollskel::setupjoints()
{
    // Until the last loop, weight counts the joints using the vertex; then it becomes the
    // reciprocal, so four joints give 0.25 and an unused vertex keeps 0.
    loopv(verts) verts[i].weight = 0;
    loopv(joints)
    {
        joint &j = joints[i];
        int count = 0;
        vec c(0, 0, 0);
        loopk(3) if(j.vert[k] >= 0)
        {
            verts[j.vert[k]].weight++;
            c.add(verts[j.vert[k]].pos);
            count++;
        }
        j.weight = count ? 1.0f / count : 0;
        c.mul(j.weight);
        const tri &t = tris[j.tri];
        const vec &f = verts[t.vert[0]].pos, &g = verts[t.vert[1]].pos, &h = verts[t.vert[2]].pos;
        vec x = unit(vec(g).sub(f)), z = unit(vec().cross(x, vec(h).sub(f))), y = vec().cross(z, x);
        // Each axis is paired with minus its dot product with c, so the mean of the joint's
        // vertices lands on the frame's origin.
        j.orient = matrix3x4(vec4(x, -x.dot(c)), vec4(y, -y.dot(c)), vec4(z, -z.dot(c)));
    }
    loopv(verts) if(verts[i].weight) verts[i].weight = 1 / verts[i].weight;
    // This empties the list, so addreljoint has to be called after setup, and before a ragdolldata
    // sizes its reljoints array from it.
    reljoints.shrink(0);
}

void ragdollskel::setuprotfrictions()
{
    rotfrictions.shrink(0);
    // One common vertex is enough to make a friction pair, and starting j at i + 1 enters each
    // pair once. The identity is only a placeholder, as calcrotfriction overwrites middle in each
    // step.
    loopv(tris) for(int j = i + 1; j < tris.length(); j++)
    {
        bool shared = false;
        loopk(3) loopl(3) if(tris[i].vert[k] == tris[j].vert[l]) shared = true;
        if(!shared) continue;
        rotfriction &r = rotfrictions.add();
        r.tri[0] = i;
        r.tri[1] = j;
        r.middle.identity();
    }
}

void ragdollskel::addreljoint(int bone, int parent)
{
    reljoint &r = reljoints.add();
    r.bone = bone;
    r.parent = parent;
}

// ---------------------------------------------------------------------------
// One body's ragdoll

ragdolldata::ragdolldata(ragdollskel *skel, float scale)
    : skel(skel), millis(lastmillis), collidemillis(0), collisions(0), floating(0), lastmove(lastmillis),
      offset(0, 0, 0), center(0, 0, 0), radius(0), timestep(0), scale(scale), verts(nullptr), tris(nullptr),
      animjoints(nullptr), reljoints(nullptr)
{
    // Without a skeleton the arrays stay null, and moveragdoll passes over such a ragdoll.
    if(!skel) return;
    verts = new vert[max(skel->verts.length(), 1)];
    tris = new matrix3x3[max(skel->tris.length(), 1)];
    loopv(skel->tris) tris[i].identity();
    if(skel->animjoints && skel->joints.length()) animjoints = new matrix3x4[skel->joints.length()];
    if(skel->reljoints.length()) reljoints = new matrix3x4[skel->reljoints.length()];
}

ragdolldata::~ragdolldata()
{
    delete[] verts;
    delete[] tris;
    delete[] animjoints;
    delete[] reljoints;
}

// The first edge gives a, the normal gives c and their cross product b. A triangle without area
// gets zero vectors for c and b, because unit leaves zero alone.
void ragdolldata::calctri(int t, matrix3x3 &m) const
{
    const ragdollskel::tri &tr = skel->tris[t];
    const vec &f = verts[tr.vert[0]].pos, &g = verts[tr.vert[1]].pos, &h = verts[tr.vert[2]].pos;
    m.a = unit(vec(g).sub(f));
    m.c = unit(vec().cross(m.a, vec(h).sub(f)));
    m.b = vec().cross(m.c, m.a);
}

void ragdolldata::calctris()
{
    loopv(skel->tris) calctri(i, tris[i]);
}

void ragdolldata::calcboundsphere()
{
    int n = skel->verts.length();
    center = vec(0, 0, 0);
    loopi(n) center.add(verts[i].pos);
    if(n) center.div(n);
    radius = 0;
    loopi(n) radius = max(radius, verts[i].pos.dist(center));
}

vec ragdolldata::eyepos() const { return skel->eye >= 0 ? verts[skel->eye].pos : center; }

vec ragdolldata::tricenter(int t) const
{
    const ragdollskel::tri &tr = skel->tris[t];
    return vec(verts[tr.vert[0]].pos).add(verts[tr.vert[1]].pos).add(verts[tr.vert[2]].pos).div(3);
}

void ragdolldata::init(dynent *d)
{
    float ts = ragdolltimestepmin / 1000.0f;
    // Setting oldpos back by one shortest step of the body's motion makes the first move carry on
    // at its speed: 100 units a second over 5 ms is a gap of 0.5.
    vec motion = vec(d->vel).add(d->falling).mul(ts);
    loopv(skel->verts) verts[i].oldpos = vec(verts[i].pos).sub(motion);
    timestep = ts;
    calctris();
    calcboundsphere();
    offset = vec(d->o).sub(eyepos());
    offset.z += (d->eyeheight + d->aboveeye) / 2;
}

// The trace of transpose(t0) * middle * t1 gives the angle as acos((trace - 1) / 2), which is
// never negative. An identity product has trace 3 and so angle 0.
bool ragdolldata::relrotation(const matrix3x3 &t0, const matrix3x3 &middle, const matrix3x3 &t1, float &angle, vec &axis) const
{
    matrix3x3 mt, r;
    mt.mul(middle, t1);
    r.transposemul(t0, mt);
    float x = (r.a.x + r.b.y + r.c.z - 1) / 2;
    if(x >= 1)
    {
        angle = 0;
        axis = vec(0, 0, 1);
        return true;
    }
    // Rounding can push x just below -1, where acosf would return NaN.
    angle = x < -1 ? 3.1415927f : acosf(x);
    if(angle == 0)
    {
        axis = vec(0, 0, 1);
        return true;
    }
    // The float 3.1415927f is slightly larger than this double, so a half turn fails the test and
    // goes on below; there the matrix is symmetric and these differences vanish.
    if(angle < 3.141592653589793)
    {
        axis = vec(r.c.y - r.b.z, r.a.z - r.c.x, r.b.x - r.a.y);
        float len = axis.magnitude();
        if(len <= 1e-9f) return false;
        axis.div(len);
        return true;
    }
    float d[3] = { r.a.x, r.b.y, r.c.z };
    int k = d[0] >= d[1] && d[0] >= d[2] ? 0 : (d[1] >= d[2] ? 1 : 2);
    // For a half turn about n, rad is four times the square of n's component k, and the largest
    // diagonal keeps the divisor s away from zero. About the x axis the diagonal is 1, -1, -1, so
    // rad is 4, s is 2 and the axis is (1, 0, 0).
    float rad = d[k] + 1 - d[(k + 1) % 3] - d[(k + 2) % 3];
    if(rad <= 0) return false;
    float s = sqrtf(rad);
    if(s <= 1e-9f) return false;
    switch(k)
    {
        case 0: axis = vec(s / 2, r.a.y / s, r.a.z / s); break;
        case 1: axis = vec(r.a.y / s, s / 2, r.b.z / s); break;
        default: axis = vec(r.a.z / s, r.b.z / s, s / 2); break;
    }
    return true;
}

void ragdolldata::applyrotlimit(int t1, int t2, float angle, const vec &axis)
{
    const ragdollskel::tri &a = skel->tris[t1], &b = skel->tris[t2];
    vec c1 = tricenter(t1), c2 = tricenter(t2);
    float m1 = 0, m2 = 0;
    loopk(3)
    {
        m1 += vec().cross(axis, vec(verts[a.vert[k]].pos).sub(c1)).magnitude();
        m2 += vec().cross(axis, vec(verts[b.vert[k]].pos).sub(c2)).magnitude();
    }
    // Each triangle turns in proportion to the other's spread around the axis, in opposite
    // directions. With m1 = 3, m2 = 1 and an angle of 0.4, the first turns by 0.1 and the second
    // by -0.3.
    float k = angle / (m1 + m2 + 1e-9f);
    loopi(3)
    {
        vert &v1 = verts[a.vert[i]], &v2 = verts[b.vert[i]];
        v1.newpos.add(rotatearound(v1.pos, c1, axis, m2 * k));
        v1.weight++;
        v2.newpos.add(rotatearound(v2.pos, c2, axis, -m1 * k));
        v2.weight++;
    }
}

void ragdolldata::constrainrot()
{
    loopv(skel->rotlimits)
    {
        const ragdollskel::rotlimit &r = skel->rotlimits[i];
        float angle;
        vec axis;
        if(!relrotation(tris[r.tri[0]], r.middle, tris[r.tri[1]], angle, axis)) continue;
        // The angle passed is negative, to turn back the excess less a small margin: a limit of
        // 0.5 and an angle of 0.7 give -0.199.
        if(r.maxangle - angle < 0) applyrotlimit(r.tri[0], r.tri[1], r.maxangle - angle + 0.001f, axis);
    }
}

void ragdolldata::calcrotfriction()
{
    loopv(skel->rotfrictions)
    {
        ragdollskel::rotfriction &r = skel->rotfrictions[i];
        // This stores the current relation of the pair, against which applyrotfriction measures
        // the turn made in this step. It lives in the skeleton, which several ragdolls may share,
        // so it holds only within one move.
        r.middle.multranspose(tris[r.tri[0]], tris[r.tri[1]]);
    }
}

void ragdolldata::applyrotfriction(float ts)
{
    calctris();
    float stopangle = ts * 2 * 3.1415927f * ragdollrotfricstop,
          rotfric = powf(ragdollrotfric, ts * 1000 / ragdolltimestepmin);
    loopv(skel->rotfrictions)
    {
        const ragdollskel::rotfriction &r = skel->rotfrictions[i];
        float angle;
        vec axis;
        if(!relrotation(tris[r.tri[0]], r.middle, tris[r.tri[1]], angle, axis)) continue;
        // A turn slower than ragdollrotfricstop revolutions a second is undone whole, a faster one
        // only in part. At 5 ms the defaults give a threshold of about 0.0031 radians and undo
        // 15%.
        float s = fabsf(angle) >= stopangle ? -(1 - rotfric) : -1;
        applyrotlimit(r.tri[0], r.tri[1], angle * s, axis);
    }
    loopv(skel->verts)
    {
        vert &v = verts[i];
        // Unlike updatepos this moves the vertex without a collision test, which move makes right
        // afterwards.
        if(v.weight) v.pos = vec(v.newpos).div(v.weight);
        v.newpos = vec(0, 0, 0);
        v.weight = 0;
    }
}

// Returns true when the way is blocked; callers then read the surface normal from the global wall,
// so they must use it before the next test.
bool ragdolldata::collidevert(const vec &pos, const vec &dir, float radius)
{
    static physent *probe = nullptr;
    if(!probe)
    {
        probe = new physent;
        probe->type = ENT_BOUNCE;
        probe->collidetype = COLLIDE_AABB;
    }
    if(probe->radius != radius)
    {
        probe->radius = probe->xradius = probe->yradius = probe->eyeheight = probe->aboveeye = radius;
    }
    probe->o = pos;
    return !collide(probe, dir, 0, false);
}

void ragdolldata::constraindist()
{
    loopv(skel->distlimits)
    {
        const ragdollskel::distlimit &l = skel->distlimits[i];
        vert &p = verts[l.vert[0]], &q = verts[l.vert[1]];
        vec delta = vec(q.pos).sub(p.pos);
        float dist = delta.magnitude() / scale;
        if(dist >= l.mindist && dist <= l.maxdist) continue;
        float h = (dist < l.mindist ? l.mindist : l.maxdist) / 2;
        // Lengths are in unscaled units, so delta times h / dist is h * scale long. At scale 1,
        // ends 10 apart with a maxdist of 8 are each wished 4 from the midpoint. Coincident ends
        // have no direction and are parted vertically.
        vec dir = dist > 0.0001f ? delta.mul(h / dist) : vec(0, 0, h * scale);
        vec mid = vec(p.pos).add(q.pos).mul(0.5f);
        p.newpos.add(vec(mid).sub(dir));
        q.newpos.add(vec(mid).add(dir));
        p.weight++;
        q.weight++;
    }
}

void ragdolldata::updatepos()
{
    loopv(skel->verts)
    {
        vert &v = verts[i];
        if(v.weight)
        {
            vec p = vec(v.newpos).div(v.weight);
            if(!collidevert(p, vec(p).sub(v.pos), skel->verts[i].radius)) v.pos = p;
            else
            {
                vec motion = vec(p).sub(v.oldpos);
                float along = motion.dot(wall);
                // A blocked vertex stays put, and its oldpos is rewritten so that the next step
                // sees the motion mirrored: (1, 0, -2) against a floor becomes (1, 0, 2).
                if(along < 0) v.oldpos = vec(v.pos).sub(motion.sub(vec(wall).mul(2 * along)));
                v.collided = true;
            }
        }
        v.newpos = vec(0, 0, 0);
        v.weight = 0;
    }
}

void ragdolldata::constrain()
{
    loopi(ragdollconstrain)
    {
        constraindist();
        updatepos();
        // The distance pass has moved vertices, so the frames constrainrot reads must be rebuilt
        // first.
        calctris();
        constrainrot();
        updatepos();
    }
}

void ragdolldata::move(dynent *pl, float ts)
{
    if(collidemillis && collidemillis < lastmillis) return;
    int material = lookupmaterial(vec(center).add(vec(0, 0, radius / 2))) & MATF_VOLUME;
    bool water = material == MAT_WATER || material == MAT_LAVA;
    // A body already in water counts as out only when its centre is dry too, which stops one
    // floating at the surface from triggering splashes over and over.
    if(pl->inwater && !water)
    {
        material = lookupmaterial(center) & MATF_VOLUME;
        water = material == MAT_WATER || material == MAT_LAVA;
        if(!water)
        {
            game::physicstrigger(pl, true, 0, 1, pl->inwater);
            material = 0;
        }
    }
    else if(!pl->inwater && water) game::physicstrigger(pl, true, 0, -1, material);
    pl->inwater = water ? material : 0;

    // This must come before any vertex moves, while tris still holds the frames from the end of
    // the last step.
    calcrotfriction();
    int numverts = skel->verts.length();
    // The gap to oldpos was covered in the previous timestep, so going from 5 to 10 ms doubles it.
    // Air friction moves towards body friction with the last step's contacts: 2 among 10 vertices
    // go 0.4 of the way, from 0.996 to 0.9776.
    float tsfric = timestep ? ts / timestep : 1,
          airfric = ragdollairfric + min(collisions * ragdollbodyfricscale / numverts, 1.0f) * (ragdollbodyfric - ragdollairfric);
    collisions = 0;
    uint seed = uint(size_t(this)) * 1103515245u + 12345u;
    loopi(numverts)
    {
        vert &v = verts[i];
        uint r = seed + uint(i) * 1103515245u;
        vec d = vec(v.pos).sub(v.oldpos);
        d.z -= GRAVITY * ts * ts;
        float f = 1;
        if(water)
        {
            // The phase comes from the body's address and the vertex index, so it stays the same
            // between steps while vertices bob out of time with each other, each over 20 seconds.
            d.z += 0.25f * ts * sinf(((r >> 16) % 360) * RAD + lastmillis / 10000.0f * 3.1415927f);
            f = ragdollwaterfric;
        }
        float c = powf(f * (v.collided ? ragdollgroundfric : airfric), ts * 1000 / ragdolltimestepmin) * tsfric;
        v.oldpos = v.pos;
        v.pos.add(d.mul(c));
    }
    applyrotfriction(ts);
    loopi(numverts)
    {
        vert &v = verts[i];
        if(v.pos.z < 0)
        {
            v.pos.z = 0;
            // Equal positions take away all of the vertex's speed, not just the downward part.
            v.oldpos = v.pos;
            collisions++;
        }
        vec d = vec(v.pos).sub(v.oldpos);
        v.collided = collidevert(v.pos, d, skel->verts[i].radius);
        if(!v.collided) continue;
        v.pos = v.oldpos;
        d.sub(vec(wall).mul(2 * d.dot(wall)));
        // The vertex goes back to where it was, and oldpos is placed so that the implied velocity
        // is the reflected one.
        v.oldpos.sub(d);
        collisions++;
    }
    timestep = ts;
    if(collisions)
    {
        floating = 0;
        // The deadline is set at the first contact and later ones do not extend it; once it
        // passes, the ragdoll freezes. Two steps in a row without contact cancel it.
        if(!collidemillis) collidemillis = lastmillis + (water ? ragdollwaterexpireoffset : ragdollexpireoffset);
    }
    else if(++floating > 1 && lastmillis < collidemillis) collidemillis = 0;
    constrain();
    calctris();
    calcboundsphere();
}

void moveragdoll(dynent *d)
{
    if(!curtime || !d->ragdoll || !d->ragdoll->skel) return;
    ragdolldata &r = *d->ragdoll;
    if(!r.collidemillis || lastmillis < r.collidemillis)
    {
        // A backlog longer than a second (a stalled frame) is dropped rather
        // than stepped through all at once.
        if(lastmillis - r.lastmove > 1000) r.lastmove = lastmillis - 1000;
        // The first step needs only the minimum time, later ones a full maximum. With 5 and 10 ms,
        // a backlog of 23 runs two steps of 10 and leaves 3 for the next frame.
        for(bool first = true; lastmillis - r.lastmove >= (first ? ragdolltimestepmin : ragdolltimestepmax); first = false)
        {
            int step = min(lastmillis - r.lastmove, ragdolltimestepmax);
            r.move(d, step / 1000.0f);
            r.lastmove += step;
        }
    }
    vec eye = r.eyepos();
    // The share of the old position kept depends on time, not frame rate: at the defaults half the
    // distance remains after 250 ms, in one frame or many.
    float k = powf(ragdolleyesmooth, float(curtime) / ragdolleyesmoothmillis);
    d->o = vec(r.offset).add(eye).mul(1 - k).add(vec(d->o).mul(k));
}

// renderclient calls this once the body no longer plays the dying animation or ragdolls are not
// wanted. The destructor frees the ragdoll's arrays but leaves the skeleton alone.
void cleanragdoll(dynent *d)
{
    DELETEP(d->ragdoll);
}
