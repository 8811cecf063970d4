// The particle system as the client shell, the world code and the message
// handlers call it. Delivered by the particle code; until it exists,
// particlestub.cpp, where nothing is ever spawned.
#ifndef KORVEX_PARTICLESEAM_H
#define KORVEX_PARTICLESEAM_H

#include "cube.h"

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

// A particles entity's own one-line description, when it has one.
bool printparticles(extentity &e, char *buf, int len);
enum { PART_TEXT = 21 };
// A floating text above s, a copy of t.
void particle_textcopy(const vec &s, const char *t, int type, int fade, int color, float size, int gravity);

// The frame's particle pass.
void renderparticles(bool mainpass);

#endif
