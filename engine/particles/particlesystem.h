// The particle system as the client shell, the world code and the message
// handlers call it. The server keeps no particles (particlenone.cpp).
#ifndef KORVEX_PARTICLESYSTEM_H
#define KORVEX_PARTICLESYSTEM_H

#include "cube.h"

// The particle types: each one picks its renderer, texture and blending.
enum
{
    PART_BLOOD = 0, PART_WATER, PART_SMOKE, PART_SOFTSMOKE, PART_STEAM, PART_FLAME,
    PART_FIREBALL1, PART_FIREBALL2, PART_FIREBALL3, PART_STREAK, PART_LIGHTNING,
    PART_EXPLOSION, PART_EXPLOSION_BLUE, PART_SPARK, PART_EDIT,
    PART_MUZZLE_FLASH1, PART_MUZZLE_FLASH2, PART_MUZZLE_FLASH3, PART_MUZZLE_FLASH4A, PART_MUZZLE_FLASH4B,
    PART_MUZZLE_FLASH5, PART_TEXT, PART_METER, PART_METER_VS, PART_LENS_FLARE,
    PART_FLAME1, PART_FLAME2, PART_FLAME3, PART_FLAME4, PART_SNOW, PART_RAIN, PART_BULLET,
    PART_GLOW, PART_GLOW_TRACK, PART_LFLARE, PART_BUBBLE, PART_EXPLODE, PART_SMOKETRAIL,
    PART_EDIT_LIGHT, PART_EDIT_SPOTLIGHT, PART_EDIT_ENVMAP, PART_EDIT_SOUND, PART_EDIT_MARKER,
    PART_EDIT_MAPMODEL, PART_EDIT_PARTICLES, PART_EDIT_GENERIC,
    MAXPARTYPES
};

void particleinit();
void updateparticles();
void cleanupparticles();
void clearparticleemitters();
void clearparticles();
// Starts the emitters of a freshly built world.
void seedparticles();

void particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                     bool regfade, int flag, bool fastsplash, int grow);
void regular_particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                             int delay, bool hover, int grow);
// The other effects of the scripts and the game; a flare with an owner
// follows that body, a null owner leaves it in place.
void particle_fireball(const vec &dest, float maxsize, int type, int fade, int color, float size);
void particle_explodesplash(const vec &o, int fade, int type, int color, int size, int gravity, int num);
void particle_flare(const vec &p, const vec &dest, int fade, int type, int color, float size, physent *owner, int grow);
void particle_flying_flare(const vec &o, const vec &d, int fade, int type, int color, float size, int gravity);
void particle_trail(int type, int fade, const vec &s, const vec &e, int color, float size, int gravity, bool bubbles);
void regular_particle_flame(int type, const vec &p, float radius, float height, int color, int density, float scale,
                            float speed, float fade, int gravity);
void particle_meter(const vec &s, float val, int type, int fade, int color, int color2, float size);

// Ends the particles that follow owner, or all that follow anyone (null).
void removetrackedparticles(physent *owner);

// A particles entity's own one-line description, when it has one.
bool printparticles(extentity &e, char *buf, int len);
// A floating text above s, a copy of t.
void particle_textcopy(const vec &s, const char *t, int type, int fade, int color, float size, int gravity);

// The frame's particle pass.
void renderparticles(bool mainpass);
// Where soft particles and explosions need scene depth this frame, for the
// depth-effect pass.
void finddepthfxranges();

#endif
