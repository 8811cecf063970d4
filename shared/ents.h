// The records of things in a world: the stored world entity and its loaded
// form, the movable physical body and its animated, rendered form.
#ifndef KORVEX_ENTS_H
#define KORVEX_ENTS_H

#include "tools.h"
#include "geom.h"

enum
{
    ET_EMPTY = 0, ET_LIGHT, ET_MAPMODEL, ET_PLAYERSTART, ET_ENVMAP, ET_PARTICLES, ET_SOUND, ET_SPOTLIGHT
};

enum { ENT_PLAYER = 0, ENT_AI, ENT_INANIMATE, ENT_CAMERA, ENT_BOUNCE };

enum { CS_ALIVE = 0, CS_DEAD, CS_SPAWNING, CS_LAGGED, CS_EDITING, CS_SPECTATOR };

enum
{
    PHYS_FLOAT = 0, PHYS_FALL, PHYS_SLIDE, PHYS_SLOPE, PHYS_FLOOR, PHYS_STEP_UP, PHYS_STEP_DOWN, PHYS_BOUNCE
};

enum { COLLIDE_AABB = 0, COLLIDE_OBB, COLLIDE_ELLIPSE };

// extentity::flags
enum { F_NOVIS = 1 << 0, F_NOSHADOW = 1 << 1, F_NOCOLLIDE = 1 << 2, F_ANIM = 1 << 3 };

// The world entity as a map file stores it: these fields in this order are
// its 24-byte little-endian record.
struct entity
{
    vec o;
    short attr1, attr2, attr3, attr4, attr5;
    uchar type;
    uchar reserved;
};
static_assert(sizeof(entity) == 24, "the stored entity record is 24 bytes");

// A light sample cached on an entity; millis -1 means never sampled.
struct entitylight
{
    vec color, dir;
    int millis;

    entitylight() : color(1, 1, 1), dir(0, 0, 1), millis(-1) {}
};

// The form a loaded world holds.
struct extentity : entity
{
    uchar spawned, inoctanode, visible, flags;
    entitylight light;
    extentity *attached; // a spotlight's light
    int uniqueId;        // the owning logic entity

    extentity() : spawned(0), inoctanode(0), visible(0), flags(0), attached(nullptr), uniqueId(-1) {}
};

// A movable physical body; o is the position of the eyes.
struct physent
{
    vec o, vel, falling;
    vec deltapos, newpos;            // interpolation offset and target
    float yaw, pitch, roll;          // degrees
    float maxspeed;
    int timeinair;                   // milliseconds
    float radius, eyeheight, aboveeye;
    float xradius, yradius, zmargin;
    vec floor;                       // normal of the surface stood on
    int inwater;                     // the liquid the body is in, 0 when none
    bool jumping;
    signed char move, strafe;        // movement inputs, -1..1
    uchar physstate;                 // PHYS_
    uchar state, editstate;          // CS_
    uchar type;                      // ENT_
    uchar collidetype;               // COLLIDE_
    bool blocked, moving;
    physent *onplayer;               // the body stood on
    int lastmove, lastmoveattempt;   // milliseconds

    physent() : o(0.0f), deltapos(0.0f), newpos(0.0f), yaw(0), pitch(0), roll(0), maxspeed(100),
        radius(4.1f), eyeheight(14), aboveeye(1), xradius(4.1f), yradius(4.1f), zmargin(0),
        jumping(false), state(CS_ALIVE), editstate(CS_ALIVE), type(ENT_PLAYER), collidetype(COLLIDE_ELLIPSE),
        blocked(false), moving(true), onplayer(nullptr), lastmove(0), lastmoveattempt(0)
    {
        reset();
    }
    virtual ~physent() {}

    // Clears the movement state; position, orientation, shape, state and
    // jumping stay.
    virtual void reset()
    {
        inwater = 0;
        timeinair = 0;
        move = strafe = 0;
        physstate = PHYS_FALL;
        vel = falling = vec(0.0f);
        floor = vec(0, 0, 1);
    }

    void resetinterp()
    {
        newpos = o;
        deltapos = vec(0.0f);
    }

    vec feetpos(float offset = 0) const { return vec(o).add(vec(0, 0, offset - eyeheight)); }
    vec headpos(float offset = 0) const { return vec(o).add(vec(0, 0, offset)); }
};

// One animation state.
struct animinfo
{
    int anim, frame, range, basetime;
    float speed;                     // milliseconds per frame
    uint varseed;

    animinfo() : anim(0), frame(0), range(0), basetime(0), speed(100.0f), varseed(0) {}

    bool operator==(const animinfo &o) const
    {
        return frame == o.frame && range == o.range && basetime == o.basetime && speed == o.speed &&
               anim == o.anim && varseed == o.varseed;
    }
    bool operator!=(const animinfo &o) const { return !(*this == o); }
};

// Blending from one animation state to the next.
struct animinterpinfo
{
    animinfo prev, cur;
    int lastswitch;                  // time of the last switch, -1 for none
    void *lastmodel;                 // the model the states belong to

    animinterpinfo() : lastswitch(-1), lastmodel(nullptr) {}
};

#define MAXANIMPARTS 3

struct ragdolldata;
struct occludequery;
struct dynent;

// Frees the body's ragdoll (the model code's) and clears the pointer.
void cleanragdoll(dynent *d);

// An animated, rendered body.
struct dynent : physent
{
    bool k_left, k_right, k_up, k_down; // movement keys held
    entitylight light;
    animinterpinfo animinterp[MAXANIMPARTS];
    ragdolldata *ragdoll;            // owned
    occludequery *query;             // not owned
    int occluded, lastrendered;

    dynent() : ragdoll(nullptr), query(nullptr), occluded(0), lastrendered(0)
    {
        dynent::reset();
    }

    ~dynent() override
    {
        if(ragdoll) cleanragdoll(this);
    }

    virtual void stopmoving()
    {
        k_left = k_right = k_up = k_down = jumping = false;
        move = strafe = 0;
    }

    void reset() override
    {
        physent::reset();
        stopmoving();
    }

    vec abovehead() const { return vec(o).add(vec(0, 0, aboveeye + 4)); }

    // Brings yaw within 180 degrees of angle by whole turns.
    void normalize_yaw(float angle)
    {
        float d = yaw - angle;
        if(d < -180 || d > 180) yaw -= 360 * floorf((d + 180) / 360);
    }
};

#endif
