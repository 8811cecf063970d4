// The decal renderers: one per decal type, each a ring of decal records and
// a ring of vertices (three per triangle), with its texture, blending and
// times to fade in, live and fade out.
#ifndef KORVEX_DECAL_H
#define KORVEX_DECAL_H

#include "cube.h"
#include "lighting.h"

struct Texture;
struct cube;

enum { DF_RND4 = 1 << 0, DF_ROTATE = 1 << 1, DF_INVMOD = 1 << 2, DF_OVERBRIGHT = 1 << 3, DF_ADD = 1 << 4,
       DF_SATURATE = 1 << 5 };
enum { NUMDECALTYPES = 4 };
// The largest radius a decal is given: a larger one would walk and cut a
// great part of the world for one mark.
const float MAXDECALRADIUS = 256;

struct decalinfo
{
    int millis;
    bvec color;
    ushort startvert, endvert;
};

struct decalvert
{
    vec pos;
    float u, v;
    bvec color;
    uchar alpha;
};

extern int &maxdecaltris, &decalfade, &dbgdec, &showdecals, &maxdecaldistance;

struct decalrenderer
{
    const char *texname;
    int flags, fadeintime, fadeouttime, timetolive;
    Texture *tex = nullptr;
    decalinfo *decals = nullptr;
    int maxdecals = 0, startdecal = 0, enddecal = 0;
    decalvert *verts = nullptr;
    int maxverts = 0, startvert = 0, endvert = 0, availverts = 0;
    ivec bborigin, bbsize;
    vec decalcenter, decalnormal, decaltangent, decalbitangent;
    float decalradius = 0, decalu = 0, decalv = 0;
    bvec decalcolor;

    decalrenderer(const char *texname, int flags, int fadeintime, int fadeouttime, int timetolive)
        : texname(texname), flags(flags), fadeintime(fadeintime), fadeouttime(fadeouttime), timetolive(timetolive)
    {}
    ~decalrenderer();
    decalrenderer(const decalrenderer &) = delete;
    decalrenderer &operator=(const decalrenderer &) = delete;

    void init(int tris);
    int hasdecals() const;
    void cleardecals();
    int freedecal();
    void fadedecal(decalinfo &d, uchar alpha);
    void clearfadeddecals();
    void fadeindecals();
    void fadeoutdecals();
    static void setuprenderstate();
    static void cleanuprenderstate();
    void render();
    decalinfo &newdecal();
    static int decalclip(const vec *in, int numin, const plane &c, vec *out);
    void adddecal(const vec &center, const vec &dir, float radius, const bvec &color, int info);
    void gendecaltris(cube &cu, int orient, vec *v, bool solid);
    void gendecaltris(cube *cu, const ivec &o, int size, uchar *vismasks = nullptr, uchar avoid = 0);

    // The walk's face step.
    void face(cube &cu, const ivec &co, int size, int orient, vec *v, bool full) { gendecaltris(cu, orient, v, full); }
    // The time to live of this type and the fade colour of a decal.
    int ttl() const;
    bvec fadecolor(const decalinfo &d, uchar alpha) const;
    // Cuts one face polygon to the decal's square and writes it.
    bool addpolygon(const vec *poly, int numv, const vec &n, const vec &p);
};

decalrenderer &decalrendererof(int type);

#endif
