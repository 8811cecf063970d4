// Stand-in for the particle system until it exists: nothing is spawned, so
// there is nothing to set up, advance, reset or release. Each request is
// only noted in the effect trace.
#include "cube.h"
#include "effectstandin.h"
#include "particleseam.h"

// Accepts the calls of the particle system and spawns nothing. The effect functions all end in
// noteparticle, which counts the request and keeps its type; the plain flare also keeps its owner.
// Those values live in the effectstandin namespace at the end of the code. The set-up, update and
// clear calls are empty, so their order does not matter and they leave the noted values as they
// are.
void particleinit() {}
void updateparticles() {}
void cleanupparticles() {}
void clearparticleemitters() {}
void clearparticles() {}

// One call adds one, however many particles it asks for: a splash with num 20 still raises the
// count by 1.
static void noteparticle(int type)
{
    effectstandin::particles++;
    effectstandin::lastparticletype = type;
}

void particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                             bool regfade, int flag, bool fastsplash, int grow) { noteparticle(type); }
void regular_particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                                     int delay, bool hover, int grow) { noteparticle(type); }
void particle_fireball(const vec &dest, float maxsize, int type, int fade, int color, float size) { noteparticle(type); }
void particle_explodesplash(const vec &o, int fade, int type, int color, int size, int gravity, int num) { noteparticle(type); }
void particle_flare(const vec &p, const vec &dest, int fade, int type, int color, float size, physent *owner, int grow)
{
    noteparticle(type);
    // A flare without an owner stores null here, so this describes the latest plain flare; the
    // other effects leave it alone.
    effectstandin::lastflareowner = owner;
}
void particle_flying_flare(const vec &o, const vec &d, int fade, int type, int color, float size, int gravity) { noteparticle(type); }
void particle_trail(int type, int fade, const vec &s, const vec &e, int color, float size, int gravity, bool bubbles) { noteparticle(type); }
void regular_particle_flame(int type, const vec &p, float radius, float height, int color, int density, float scale,
                            float speed, float fade, int gravity) { noteparticle(type); }
void particle_meter(const vec &s, float val, int type, int fade, int color, int color2, float size) { noteparticle(type); }

// A particles entity has no description of its own.
bool printparticles(extentity &e, char *buf, int len) { return false; }
void particle_textcopy(const vec &s, const char *t, int type, int fade, int color, float size, int gravity) { noteparticle(type); }
void seedparticles() {}

#ifdef CLIENT
void renderparticles(bool mainpass) {}
#endif

namespace effectstandin
{
    // The type starts at -1 because 0 is a real type, PART_BLOOD.
    int particles = 0, lastparticletype = -1;
    physent *lastflareowner = nullptr;
}
