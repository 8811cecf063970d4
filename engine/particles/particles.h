// The particle system's own records: the particles, the renderer interface
// every particle type is drawn through, the emitters of the map, and the
// state the spawning calls, the emitters and the renderers share.
#ifndef KORVEX_PARTICLES_H
#define KORVEX_PARTICLES_H

#include "cube.h"
#include "particlesystem.h"

struct Texture;
struct Shader;

// A renderer's type word: the kind in the low byte, flags above it.
enum
{
    PT_PART = 0, PT_TAPE, PT_TRAIL, PT_TEXT, PT_TEXTUP, PT_METER, PT_METERVS, PT_FIREBALL, PT_LIGHTNING, PT_FLARE,
    PT_MOD = 1 << 8, PT_RND4 = 1 << 9, PT_LERP = 1 << 10, PT_TRACK = 1 << 11, PT_GLARE = 1 << 12, PT_SOFT = 1 << 13,
    PT_HFLIP = 1 << 14, PT_VFLIP = 1 << 15, PT_ROT = 1 << 16, PT_CULL = 1 << 17, PT_FEW = 1 << 18,
    PT_FLIP = PT_HFLIP | PT_VFLIP | PT_ROT
};

struct particle
{
    vec o, d;
    int gravity, fade, millis, grow;
    bvec color;
    uchar flags;
    float size;
    bool fastsplash, fixedfade;
    union
    {
        const char *text;
        float val;
        physent *owner;
        struct
        {
            uchar color2[3];
            uchar progress;
        };
    };
};

struct listparticle : particle
{
    listparticle *next;
};

struct particleemitter
{
    extentity *ent;
    vec bbmin, bbmax, center;
    float radius;
    ivec bborigin, bbsize;
    int maxfade, lastemit, lastcull;

    particleemitter(extentity *ent)
        : ent(ent), bbmin(ent->o), bbmax(ent->o), center(ent->o), radius(0), bborigin(0, 0, 0), bbsize(0, 0, 0),
          maxfade(-1), lastemit(0), lastcull(0) {}

    void finalize();
    void extendbb(const vec &o, float size = 0);
    void extendbb(float z, float size = 0);
};

struct partrenderer
{
    Texture *tex;
    const char *texname;
    int texclamp;
    uint type;
    int collide;

    partrenderer(const char *texname, int texclamp, int type, int collide = 0)
        : tex(nullptr), texname(texname), texclamp(texclamp), type(type), collide(collide) {}
    partrenderer(int type, int collide = 0) : partrenderer(nullptr, 0, type, collide) {}
    virtual ~partrenderer() {}

    virtual void init(int n) {}
    virtual void reset() = 0;
    virtual void resettracked(physent *owner) {}
    virtual particle *addpart(const vec &o, const vec &d, int fade, int color, float size, int gravity = 0, int grow = 0) = 0;
    virtual int adddepthfx(vec &bbmin, vec &bbmax) { return 0; }
    virtual void update() {}
    virtual void render() = 0;
    virtual bool haswork() = 0;
    virtual int count() = 0;
    virtual bool usesvertexarray() { return false; }
    virtual void cleanup() {}
    virtual void seedemitter(particleemitter &pe, const vec &o, const vec &d, int fade, float size, int gravity) {}
    // Adds the nearest of this renderer's effects that need scene depth to
    // the ranges found so far (owners and depths, at most maxranges) and
    // grows the box; returns the new count.
    virtual int finddepthfxranges(void **owners, float *ranges, int numranges, int maxranges, vec &bbmin, vec &bbmax)
    {
        return numranges;
    }
    // The i-th live particle, for the debug views; null past the last.
    virtual const particle *particleat(int i) { return nullptr; }

    int kind() const { return type & 0xff; }
    // Loads the texture on first use and binds it; false without one.
    bool bindtex();
    // Where a particle is at its age and how strongly it shows (0..255):
    // tracking, growth, ballistic motion and the fall onto the floor, which
    // leaves the renderer's decal. ts is the age the motion used.
    bool collidefloor(particle *p, const vec &o);
    int motion(particle *p, vec &o, vec &d, int &ts, bool step);
};

// A particle's half-size at its age: growth follows the age, not the passes.
float grownsize(const particle *p);

// The table of every type's renderer, indexed by the type.
extern partrenderer *parts[MAXPARTYPES];
partrenderer *partof(int type);

extern Shader *particleshader, *particlenotextureshader;
extern bool canemit, canstep, regenemitters;
extern int lastemitframe, emitoffset, addedparticles;
extern particleemitter *seedemitter;
extern vector<particleemitter> emitters;

EXTVAR(maxparticles);
EXTVAR(emitmillis);
EXTVAR(maxparticledistance);
EXTVAR(maxtrail);
EXTVAR(particletext);
EXTVAR(maxparticletextdistance);
EXTVAR(debugparticles);
EXTFVAR(editpartsize);

// The one creation path of every spawner: seeding only grows the emitter's
// box, replay drops particles that would already have died, and a type out
// of range creates nothing. What it returns may always be written to.
particle *newparticle(const vec &o, const vec &d, int fade, int type, int color, float size, int gravity = 0, int grow = 0);
// The union of a particle holds the owner of a type that follows one: a
// collision height or a growth goes only to the others, and a meter's
// colours and progress only to meters.
void setparticleval(int type, particle *p, float val);
void setmeter(int type, particle *p, int color2, int progress);
bool canaddparticles();
bool emit_particles();
// The emission gate: open at most once every emitmillis of game time.
void advanceemitgate();
// A random number from 0 to n - 1 (0 for n below 1).
int partrnd(int n);

// The building blocks of the spawning calls, which the map's emitters use too.
void splash(int type, int color, int radius, int num, int fade, const vec &p, float size, int gravity, bool regfade,
            int flag, bool fastsplash, int grow);
void regularsplash(int type, int color, int radius, int num, int fade, const vec &p, float size, int gravity, int delay,
                   bool regfade, int flag, int grow);
void regularshape(int type, int radius, int color, int dir, int num, int fade, const vec &p, float size, int gravity);
void regularflame(int type, const vec &p, float radius, float height, int color, int density, float scale, float speed,
                  float fade, int gravity);
void particle_text(const vec &s, const char *t, int type, int fade, int color, float size, int gravity);

// Fires the effect of one particles entity once.
void makeparticles(extentity &e);

// The renderers of each family, made for the table.
partrenderer *newquadrenderer(const char *texname, int type, int collide = 0);
partrenderer *newtaperenderer(const char *texname, int type, int collide = 0);
partrenderer *newtrailrenderer(const char *texname, int type, int collide = 0);
partrenderer *newsoftquadrenderer(const char *texname, int type, int collide = 0);
partrenderer *newtextrenderer(int type);
partrenderer *newmeterrenderer(int type);
partrenderer *newlightningrenderer();
partrenderer *newfireballrenderer(const char *texname);
// Whether fireballs blend softly against the scene's depth in this pass, and
// the kind of depth target they read (fireball.cpp says when).
bool softfireballs(bool &rect, bool &highprecision);
partrenderer *newflarerenderer(const char *texname, int maxflares);

// Edit mode's entity icons and names, for this frame.
void showentityicons();

// The lens flares of a frame: rebuilt from the lights, plus the map's own.
void makelightflares();
void addflare(const vec &o, uchar r, uchar g, uchar b, bool sun, bool sparkle);

// A type's line of the debugparticles overlay: its count, kind, flag
// letters and texture file.
void particledebugline(int type, char *buf, size_t len);

// Binds the shader that fades soft particles against the depth-effect
// texture, with its parameters.
void bindsoftparticleshader();

// The number of list nodes ever made: the pool only grows.
int listpoolsize();

#endif
