// The model-wide configuration commands and the ragdoll description
// commands, acting on the model the registry is loading.
#include "modelcommands.h"
#include "modelregistry.h"
#include "modeltex.h"
#include "ragdoll.h"
#include "skelmodel.h"

namespace
{
    // Applies a model script's settings to loadingmodel, the model being loaded. The mdl commands
    // get it from loadingone, which reports an error and gives null when there is none, and then
    // set a field or call one of the model's virtual setters. The rd commands go through ragdollof
    // instead and add to the ragdoll of the last part's skeleton, so that part's mesh and skeleton
    // must exist before them. Nothing is drawn or built here; modelload::finish later adjusts the
    // scale and translation set this way.
    model *loadingone()
    {
        if(!loadingmodel) conoutf(CON_ERROR, "not loading a model");
        return loadingmodel;
    }

    // Zero means the default and a negative number means none: with d = 0.3, 50 gives 0.5, 0 gives
    // 0.3 and -1 gives 0.
    float percent(int p, float d) { return p > 0 ? p / 100.0f : (p < 0 ? 0.0f : d); }

    // The ragdoll description of the last part's skeleton, made on first
    // use; null when there is none to change.
    ragdollskel *ragdollof()
    {
        if(!loadingmodel || !loadingmodel->skeletal())
        {
            conoutf(CON_ERROR, "not loading a skeletal model");
            return nullptr;
        }
        // The cast relies on skeletal() being true only for models derived from skelmodel, which
        // is why it is checked first.
        skelmodel *m = (skelmodel *)loadingmodel;
        if(m->parts.empty()) return nullptr;
        skelmodel::skelmeshgroup *group = (skelmodel::skelmeshgroup *)m->parts.last()->meshes;
        if(!group || !group->skel) return nullptr;
        skelmodel::skeleton *skel = group->skel;
        if(!skel->ragdoll) skel->ragdoll = new ragdollskel;
        // Once the description is marked loaded, the rd commands get null and change nothing,
        // without a message.
        return skel->ragdoll->loaded ? nullptr : skel->ragdoll;
    }

    // A vertex number as a script gives it: decimal, 0x hexadecimal or octal;
    // an empty text is none.
    int vertnum(const char *s)
    {
        if(!s || !*s) return -1;
        long v = strtol(s, nullptr, 0);
        // A long can be wider than an int, so large values stop at the int limits instead of
        // wrapping.
        return int(clamp(v, long(INT_MIN), long(INT_MAX)));
    }
}

void mdlcullface(int cullface) { if(model *m = loadingone()) m->setcullface(cullface != 0); }
void mdlcollide(int collide) { if(model *m = loadingone()) m->collide = collide != 0; }
void mdlellipsecollide(int collide) { if(model *m = loadingone()) m->ellipsecollide = collide != 0; }
void mdlspec(int p) { if(model *m = loadingone()) m->setspec(percent(p, 1.0f)); }
// An argument of 0 selects 0.3; a script has to pass a negative number to get no ambient light.
void mdlambient(int p) { if(model *m = loadingone()) m->setambient(percent(p, 0.3f)); }
void mdlalphatest(float cutoff) { if(model *m = loadingone()) m->setalphatest(clamp(cutoff, 0.0f, 1.0f)); }
void mdlalphablend(int blend) { if(model *m = loadingone()) m->setalphablend(blend != 0); }
void mdlalphadepth(int depth) { if(model *m = loadingone()) m->alphadepth = depth != 0; }
void mdldepthoffset(int offset) { if(model *m = loadingone()) m->depthoffset = offset != 0; }

void mdlglow(int p, int delta, float pulse)
{
    model *m = loadingone();
    if(!m) return;
    float glow = percent(p, 3.0f);
    // The script gives delta as the other end of the glow range, while the setter takes the
    // difference: p = 50 and delta = 150 give a glow of 0.5 and a delta of 1.0. The pulse is in
    // thousandths, so 500 becomes 0.5, and zero or less means none.
    m->setglow(glow, delta / 100.0f - glow, pulse > 0 ? pulse / 1000.0f : 0);
}

void mdlglare(float specglare, float glowglare) { if(model *m = loadingone()) m->setglare(specglare, glowglare); }

void mdlenvmap(float envmapmax, float envmapmin, const char *envmap)
{
    model *m = loadingone();
    if(!m) return;
    // The command takes the maximum first but the setter takes the minimum first, so the two swap
    // here. A null or empty name passes no texture.
    m->setenvmap(envmapmin, envmapmax, envmap && *envmap ? loadmodelcubemap(envmap) : nullptr);
}

void mdlfullbright(float fullbright) { if(model *m = loadingone()) m->setfullbright(fullbright); }
void mdlshader(const char *shader) { if(model *m = loadingone()) m->setshader(findmodelshader(shader ? shader : "")); }

void mdlspin(float yaw, float pitch)
{
    model *m = loadingone();
    if(!m) return;
    m->spinyaw = yaw;
    m->spinpitch = pitch;
}

// The value set here is not final: finish multiplies it by 0.25, so 100 ends as 0.25. Passing 0
// gives 0.3, while never calling the command keeps the constructor's 1.0.
void mdlscale(int p) { if(model *m = loadingone()) m->scale = percent(p, 0.3f); }
// Stored as given; finish may flip the sign of y before handing it to the first part.
void mdltrans(float x, float y, float z) { if(model *m = loadingone()) m->translate = vec(x, y, z); }
void mdlyaw(float angle) { if(model *m = loadingone()) m->offsetyaw = angle; }
void mdlpitch(float angle) { if(model *m = loadingone()) m->offsetpitch = angle; }
void mdlshadow(int shadow) { if(model *m = loadingone()) m->shadow = shadow != 0; }

void mdlbb(float rad, float h, float eyeheight)
{
    model *m = loadingone();
    if(!m) return;
    // In collisionbox a zero radius or height keeps the mesh's own size on those axes. The height
    // is a full height from the origin up: 16 gives a centre and half-size of 8, a box from 0 to
    // 16.
    m->collideradius = rad;
    m->collideheight = h;
    m->eyeheight = eyeheight;
}

// Added to the half-sizes of the box, so x = 2 makes it 4 wider in all.
void mdlextendbb(float x, float y, float z) { if(model *m = loadingone()) m->bbextend = vec(x, y, z); }
void mdlperentitycollisionboxes(int val) { if(model *m = loadingone()) m->perentitycollisionboxes = val != 0; }

const char *mdlname()
{
    model *m = loadingone();
    return m ? m->name() : nullptr;
}

void rdvert(float x, float y, float z, float radius)
{
    ragdollskel *r = ragdollof();
    if(!r) return;
    // Vertices are numbered by the order of these calls, the first being 0.
    ragdollskel::vert &v = r->verts.add();
    v.pos = vec(x, y, z);
    // A radius of zero or less becomes 1.
    v.radius = radius > 0 ? radius : 1;
    v.weight = 0;
}

void rdeye(int v) { if(ragdollskel *r = ragdollof()) r->eye = v; }

void rdtri(int v1, int v2, int v3)
{
    ragdollskel *r = ragdollof();
    if(!r) return;
    ragdollskel::tri &t = r->tris.add();
    t.vert[0] = v1;
    t.vert[1] = v2;
    t.vert[2] = v3;
}

void rdjoint(int n, int t, const char *v1, const char *v2, const char *v3)
{
    ragdollskel *r = ragdollof();
    if(!r) return;
    ragdollskel::joint &j = r->joints.add();
    j.bone = n;
    j.tri = t;
    // The vertices come as text so that a script can leave one out: an empty one is stored as -1,
    // while "0" is vertex 0.
    j.vert[0] = vertnum(v1);
    j.vert[1] = vertnum(v2);
    j.vert[2] = vertnum(v3);
    j.weight = 0;
    j.orient.identity();
}

void rdlimitdist(int v1, int v2, float mindist, float maxdist)
{
    ragdollskel *r = ragdollof();
    if(!r) return;
    ragdollskel::distlimit &d = r->distlimits.add();
    d.vert[0] = v1;
    d.vert[1] = v2;
    d.mindist = mindist;
    // Keeps the range from turning inside out: a minimum of 5 with a maximum of 3 is stored as 5
    // and 5.
    d.maxdist = max(mindist, maxdist);
}

void rdlimitrot(int t1, int t2, float maxangle, float qx, float qy, float qz, float qw)
{
    ragdollskel *r = ragdollof();
    if(!r) return;
    ragdollskel::rotlimit &l = r->rotlimits.add();
    l.tri[0] = t1;
    l.tri[1] = t2;
    // Scripts give the angle in degrees, and it is kept in radians: 90 becomes about 1.57.
    l.maxangle = maxangle * RAD;
    l.middle = matrix3x3(quat(qx, qy, qz, qw));
}

void rdanimjoints(int on) { if(ragdollskel *r = ragdollof()) r->animjoints = on != 0; }
