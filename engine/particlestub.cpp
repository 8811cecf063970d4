// Stand-in for the particle system until it exists: nothing is spawned, so
// there is nothing to set up, advance, reset or release.
#include "particleseam.h"

void particleinit() {}
void updateparticles() {}
void cleanupparticles() {}
void clearparticleemitters() {}
void clearparticles() {}

void particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                             bool regfade, int flag, bool fastsplash, int grow) {}
void regular_particle_splash(int type, int num, int fade, const vec &p, int color, float size, int radius, int gravity,
                                     int delay, bool hover, int grow) {}

// A particles entity has no description of its own.
bool printparticles(extentity &e, char *buf, int len) { return false; }
void particle_textcopy(const vec &s, const char *t, int type, int fade, int color, float size, int gravity) {}
void seedparticles() {}

#ifdef CLIENT
void renderparticles(bool mainpass) {}
#endif
