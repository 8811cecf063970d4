// Stand-in for the particle system until it exists: nothing is spawned, so
// there is nothing to set up, advance, reset or release. Weak, so the
// particle system's definitions replace it at link time.
#include "neighbours.h"
#include "particles.h"

#define STANDIN __attribute__((weak))

STANDIN void particleinit() {}
STANDIN void updateparticles() {}
STANDIN void cleanupparticles() {}
STANDIN void clearparticleemitters() {}
STANDIN void clearparticles() {}

STANDIN void particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                             bool regfade, int flag, bool fastsplash, int grow) {}
STANDIN void regular_particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                                     int delay, bool hover, int grow) {}

// Not weak: the particle system removes it from here when it defines it.
void particle_textcopy(const vec &s, const char *t, int type, int fade, int color, float size, int gravity) {}
