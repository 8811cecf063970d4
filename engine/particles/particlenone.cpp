// The server draws nothing and keeps no particles: what the world code and
// the message handlers call on it has nothing to act on.
#include "particlesystem.h"

void particleinit() {}
void updateparticles() {}
void cleanupparticles() {}
void clearparticleemitters() {}
void clearparticles() {}
void seedparticles() {}
void removetrackedparticles(physent *owner) {}

void particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                     bool regfade, int flag, bool fastsplash, int grow) {}
void regular_particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                             int delay, bool hover, int grow) {}
void particle_fireball(const vec &dest, float maxsize, int type, int fade, int color, float size) {}
void particle_explodesplash(const vec &o, int fade, int type, int color, int size, int gravity, int num) {}
void particle_flare(const vec &p, const vec &dest, int fade, int type, int color, float size, physent *owner, int grow) {}
void particle_flying_flare(const vec &o, const vec &d, int fade, int type, int color, float size, int gravity) {}
void particle_trail(int type, int fade, const vec &s, const vec &e, int color, float size, int gravity, bool bubbles) {}
void regular_particle_flame(int type, const vec &p, float radius, float height, int color, int density, float scale,
                            float speed, float fade, int gravity) {}
void particle_meter(const vec &s, float val, int type, int fade, int color, int color2, float size) {}
void particle_textcopy(const vec &s, const char *t, int type, int fade, int color, float size, int gravity) {}

// A particles entity has no description of its own on the server.
bool printparticles(extentity &e, char *buf, int len) { return false; }
